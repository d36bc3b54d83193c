// The application: starts the program, shows the main dialog modally and ends
// the program when it closes.
#pragma once

#include "app.h"
#include "message_map.h"

class CPennwickApp : public win32::App {
public:
    CPennwickApp();

protected:
    BOOL InitInstance() override;
};

extern CPennwickApp theApp;
