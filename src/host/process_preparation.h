#pragma once

// What the process needs before the application object exists. On Windows this is where the console, the
// web view's user-data folder variable and COM are prepared; elsewhere there is nothing to do.
void prepareProcess();
