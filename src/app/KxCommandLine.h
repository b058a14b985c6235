#pragma once
// The program's command line:
//   kymodex [RECORDING.kxd] [--program-dir DIR] [--edition 0|1] [--print FILE [--print-to FILE.pdf]] [--no-splash]
//           [--usb-emulator LIST]   (for developers: an emulated USB unit instead of libusb)

#include <QStringList>

#include <string>

struct KxCommandLine {
    std::string m_strFileName; // recording to open; empty = a new recording
    std::string m_strProgramDir; // overrides the profile's program folder
    int m_nEdition = -1; // -1: from the profile
    std::string m_strPrintFile; // recording to print
    std::string m_strPrintTo; // PDF file to print it to; empty = the default printer
    bool m_bShowSplash = true;
    bool m_bUsbEmulator = false; // the emulated USB unit stands in for libusb
    std::string m_strUsbEmulator; // its options ("default" for none)
    bool m_bCardSim = false; // the simulated card stands in for comedilib
    std::string m_strCardSim; // its options ("default" for none)
    bool m_bHelp = false;
    bool m_bVersion = false;
    std::string m_strError; // set when the line cannot be used
    std::string m_strHelpText;
};

// args as QCoreApplication::arguments() gives them (program name first).
KxCommandLine KxParseCommandLine(const QStringList& args);
