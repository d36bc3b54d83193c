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

    PW_BEGIN_MESSAGE_MAP(win32::App)
        PW_ON_COMMAND(win32::ID_HELP, OnHelp)
    PW_END_MESSAGE_MAP()
};

extern CPennwickApp theApp;
