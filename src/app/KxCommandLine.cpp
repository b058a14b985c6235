/*
 * Turns the argument list into one KxCommandLine; it prints nothing and does not end the program,
 * so the caller acts on errors, help and version. The options are declared first, parsed in one
 * go, then copied and checked one by one. A failed check only sets m_strError and the later checks
 * still run, so when several fail the last message stands.
 */
#include "app/KxCommandLine.h"

#include "CUsbEmulator.h"
#include "acquisition/CSimulatedCard.h"

#include <QCommandLineParser>

KxCommandLine KxParseCommandLine(const QStringList& args)
{
    KxCommandLine line;
    QCommandLineParser parser;
    parser.setApplicationDescription("Kymodex: data acquisition and analysis for physiology laboratories.");
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption programDir(
        "program-dir", "Keep the program's own files (log, settings, buffers) in DIR.", "DIR");
    const QCommandLineOption edition(
        "edition", "Edition to run: 0 for National Instruments cards, 1 for Ostrand units.", "N");
    const QCommandLineOption print("print", "Print the recording FILE.", "FILE");
    const QCommandLineOption printTo("print-to", "With --print: print to the PDF file FILE.", "FILE");
    const QCommandLineOption noSplash("no-splash", "Start without the splash window.");
    const QCommandLineOption usbEmulator("usb-emulator",
        "For developers: an emulated Ostrand USB unit instead of the USB link; LIST holds its options, "
        "comma-separated, or \"default\".",
        "LIST");
    const QCommandLineOption cardSim("card-sim",
        "For developers: a simulated National Instruments card instead of comedilib (edition 0); LIST "
        "holds its options, comma-separated, or \"default\".",
        "LIST");
    parser.addOptions({programDir, edition, print, printTo, noSplash, usbEmulator, cardSim});
    parser.addPositionalArgument("recording", "A recording (.kxd) to open.", "[recording]");

    // parse() reports failure by its result, where process() would print and exit. On failure the
    // other fields keep their defaults.
    if (!parser.parse(args)) {
        line.m_strError = parser.errorText().toStdString();
        return line;
    }
    line.m_bHelp = parser.isSet(helpOption);
    line.m_bVersion = parser.isSet(versionOption);
    // Built after the options are added, because the text lists only what the parser knows by
    // then.
    line.m_strHelpText = parser.helpText().toStdString();
    line.m_strProgramDir = parser.value(programDir).toStdString();
    // isSet tells "--program-dir=" (given, but empty) from an option left out, which is no error.
    if (parser.isSet(programDir) && line.m_strProgramDir.empty())
        line.m_strError = "--program-dir needs a folder";
    if (parser.isSet(edition)) {
        const QString text = parser.value(edition);
        // Compared as text, so "01" is refused too; m_nEdition then stays -1.
        if (text == "0" || text == "1")
            line.m_nEdition = text.toInt();
        else
            line.m_strError = "--edition must be 0 or 1, not '" + text.toStdString() + "'";
    }
    if (parser.isSet(print)) {
        line.m_strPrintFile = parser.value(print).toStdString();
        line.m_bShowSplash = false; // a print run shows no splash
    }
    if (parser.isSet(printTo)) {
        line.m_strPrintTo = parser.value(printTo).toStdString();
        if (!parser.isSet(print))
            line.m_strError = "--print-to needs --print";
        else if (line.m_strPrintTo.empty())
            line.m_strError = "--print-to needs a file";
    }
    if (parser.isSet(usbEmulator)) {
        line.m_bUsbEmulator = true;
        line.m_strUsbEmulator = parser.value(usbEmulator).toStdString();
        // This config serves only to check the list now; the result carries the text itself.
        KxUsbEmulatorConfig config;
        std::string why;
        if (!KxParseUsbEmulatorOptions(line.m_strUsbEmulator, config, why))
            line.m_strError = "--usb-emulator: " + why;
    }
    if (parser.isSet(cardSim)) {
        line.m_bCardSim = true;
        line.m_strCardSim = parser.value(cardSim).toStdString();
        KxSimulatedCardConfig config;
        std::string why;
        // "default" skips the option parser here, while the USB branch above passes it on.
        if (line.m_strCardSim != "default" && !KxParseSimulatedCardOptions(line.m_strCardSim, config, why))
            line.m_strError = "--card-sim: " + why;
    }
    if (parser.isSet(noSplash))
        line.m_bShowSplash = false;
    const QStringList files = parser.positionalArguments();
    // The parser uses the declared positional argument only for its help text and accepts any
    // number, so the limit is kept here: "a.kxd b.kxd" gives the error and leaves m_strFileName
    // empty.
    if (files.size() > 1)
        line.m_strError = "only one recording can be opened";
    else if (files.size() == 1)
        line.m_strFileName = files.front().toStdString();
    return line;
}
