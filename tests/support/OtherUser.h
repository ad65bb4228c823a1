#pragma once
// Acting as another user for a scope, within the test's own process. Only
// root can: the real and effective ids become the other user's while root
// stays the saved one, so the scope can end. Files made meanwhile are that
// user's, and the kernel checks every access as theirs (a sticky folder's
// files of others cannot be removed).

#include <algorithm>
#include <grp.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace muralo::test {

// A user id nobody on a test machine has.
constexpr uid_t kScratchUser = 54321;

class ActingAs {
public:
    // Whether this process can act as another user at all.
    static bool Possible() { return ::geteuid() == 0; }

    explicit ActingAs(uid_t user) {
        if (!Possible()) return;
        groups_.resize(size_t(std::max(::getgroups(0, nullptr), 0)));
        if (::getgroups(int(groups_.size()), groups_.data()) < 0) groups_.clear();
        const gid_t group = gid_t(user);
        acting_ = ::setgroups(0, nullptr) == 0 && ::setresgid(group, group, 0) == 0 &&
                  ::setresuid(user, user, 0) == 0;
        if (!acting_) restore();
    }
    ~ActingAs() {
        if (acting_) restore();
    }
    ActingAs(const ActingAs&) = delete;
    ActingAs& operator=(const ActingAs&) = delete;
    bool acting() const { return acting_; }

private:
    void restore() {
        // Back to root first: only root may set the groups again.
        (void)::setresuid(0, 0, 0);
        (void)::setresgid(0, 0, 0);
        (void)::setgroups(groups_.size(), groups_.data());
    }

    std::vector<gid_t> groups_;
    bool acting_ = false;
};

} // namespace muralo::test
