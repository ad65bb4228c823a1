/*
 * Forwards the scheduler's selection query and clearing to the list operations that work on the
 * shared context.
 */
#include "engine/OpenQueueSchedule.h"

#include "queue/ListOperations.h"

namespace muralo {

int OpenQueueSchedule::FirstSelectedRow(int from) const {
    return muralo::FirstSelectedRow(c_, from);
}

void OpenQueueSchedule::ClearSelection() {
    muralo::ClearSelection(c_);
}

} // namespace muralo
