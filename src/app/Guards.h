#pragma once
// Scoped guard flags. Several operations let events run while they wait (a
// decode, a message box, the chooser), so a flag set by hand and cleared at
// every exit sooner or later stays set, or clears one an outer operation
// still needs. These hold a flag for a scope and give back what they found.

#include "app/Program.h"

namespace muralo {

// Sets a flag for a scope (or, given false, lifts it); on leaving the scope
// (or on Release) the flag gets back the value it had, so an operation run
// inside a longer one does not end the outer one's guard.
class FlagScope {
public:
    explicit FlagScope(bool& flag, bool value = true) : flag_(flag), was_(flag) { flag_ = value; }
    ~FlagScope() { Release(); }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

    // Ends the scope early; later calls do nothing.
    void Release() {
        if (held_) flag_ = was_;
        held_ = false;
    }

private:
    bool& flag_;
    bool was_;
    bool held_ = true;
};

// Takes a flag only when nobody holds it; Held() says whether it did. The
// holder clears it again on leaving.
class ExclusiveFlag {
public:
    explicit ExclusiveFlag(bool& flag) : flag_(flag), held_(!flag) { flag_ = true; }
    ~ExclusiveFlag() { Release(); }
    ExclusiveFlag(const ExclusiveFlag&) = delete;
    ExclusiveFlag& operator=(const ExclusiveFlag&) = delete;

    bool Held() const { return held_; }
    void Release() {
        if (held_) flag_ = false;
        held_ = false;
    }

private:
    bool& flag_;
    bool held_;
};

// A wallpaper change is under way (its decode lets events run): anything
// that would change the open queue or the desktop backs off, or the
// change's end would write its record and LastShown into whatever queue is
// open by then.
inline bool ChangeRunning(const Program& p) {
    return p.ChangeInProgress || p.LoadingImage;
}

} // namespace muralo
