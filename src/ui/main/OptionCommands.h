#pragma once
// Connects the option dialogs' menu items and panel clicks of the main
// window to their commands: resize, origins, gamma, sound, folder and
// positioning.

#include "queue/QueueContext.h"

namespace muralo {

class MainWindow;

void ConnectOptionCommands(MainWindow& w, QueueContext& c);

} // namespace muralo
