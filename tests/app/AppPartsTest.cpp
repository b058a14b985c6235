// Smaller parts of the shell: the command line, the profile in QSettings,
// the keyboard indicators and the bug report's mail program.

#include "KxTestSupport.h"
#include "app/CBugReportDlg.h"
#include "app/CQtProfile.h"
#include "app/KxCommandLine.h"
#include "app/KxLockKeys.h"
#include "base/KxProfile.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>

#include <ostream>

namespace {
// One row of the parser table: args follow the program name, and the other fields are what parsing
// must give. With bError set just the presence of an error is compared, so the remaining values of
// such a row have no effect.
struct LineCase {
    const char* name;
    QStringList args;
    std::string strFile;
    std::string strDir;
    // -1 when the line names no edition.
    int nEdition;
    bool bSplash;
    bool bError;
};

// Test names and failure messages show the case name, not its bytes.
void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << c.name;
}

class CommandLineTest : public testing::TestWithParam<LineCase> { };

TEST_P(CommandLineTest, Parses)
{
    const LineCase& c = GetParam();
    // The program name goes in front, as in a real argument list, so the parser has something to
    // skip.
    const KxCommandLine line = KxParseCommandLine(QStringList {"kymodex"} + c.args);
    // Works both ways: an unexpected error fails and prints its text, and a missing error fails as
    // well.
    EXPECT_EQ(!line.m_strError.empty(), c.bError) << line.m_strError;
    if (c.bError)
        return;
    EXPECT_EQ(line.m_strFileName, c.strFile);
    EXPECT_EQ(line.m_strProgramDir, c.strDir);
    EXPECT_EQ(line.m_nEdition, c.nEdition);
    EXPECT_EQ(line.m_bShowSplash, c.bSplash);
}

// Edition 1 is accepted while 2 and "one" are refused. In PrintHidesSplash the file after --print
// does not land in m_strFileName, and the splash goes off without --no-splash. The case names
// become parts of test names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Lines, CommandLineTest,
    testing::Values(LineCase {"Nothing", {}, "", "", -1, true, false},
        LineCase {"Recording", {"rat 1.kxd"}, "rat 1.kxd", "", -1, true, false},
        LineCase {"All", {"--program-dir", "/tmp/k", "--edition", "1", "--no-splash", "a.kxd"}, "a.kxd",
            "/tmp/k", 1, false, false},
        LineCase {"PrintHidesSplash", {"--print", "a.kxd"}, "", "", -1, false, false},
        LineCase {"EditionOutOfRange", {"--edition", "2"}, "", "", -1, true, true},
        LineCase {"EditionNotANumber", {"--edition", "one"}, "", "", -1, true, true},
        LineCase {"TwoRecordings", {"a.kxd", "b.kxd"}, "", "", -1, true, true},
        LineCase {"UnknownOption", {"--embedding"}, "", "", -1, true, true}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(QtProfile, SectionsAndEntriesLiveInTheKymodexFileAndTheMachineKeyIsRead)
{
    CTempProgramDir user, machine;
    // The paths must be set before CQtProfile is built, because QSettings applies them to objects
    // created afterwards. Two temporary folders then take the place of the user's and the
    // machine's settings.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(user.Path()));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(user.Path()));
    QSettings::setPath(
        QSettings::NativeFormat, QSettings::SystemScope, QString::fromStdString(machine.Path()));
    QDir().mkpath(QString::fromStdString(machine.File("Ostrand")));
    // QSettings keeps keys without a group under [General], so PathNI is read as a top-level key
    // of this file.
    machine.Write("Ostrand/KymodexNI.conf", "[General]\nPathNI=/opt/kymodex\n");

    CQtProfile profile;
    SetProfile(&profile);
    EXPECT_EQ(GetProfileString("Setting", "Name", "none"), "none");
    EXPECT_TRUE(WriteProfileString("Setting", "Name", "rat.kxs"));
    EXPECT_TRUE(WriteProfileInt("Hardware", "Model", 3));
    EXPECT_EQ(GetProfileString("Setting", "Name"), "rat.kxs");
    EXPECT_EQ(GetProfileInt("Hardware", "Model", 0), 3);
    // Batch was never written, so the default comes back although its section exists.
    EXPECT_EQ(GetProfileInt("Hardware", "Batch", 1), 1);
    EXPECT_EQ(profile.GetMachineString("KymodexNI", "PathNI"), "/opt/kymodex");
    // The global profile points at a local object and must be cleared before that goes out of
    // scope.
    SetProfile(nullptr);

    // The profile object still exists here, so the writes must have reached the disk without
    // waiting for its destructor.
    const std::string file = user.Read("Ostrand/Kymodex.conf");
    EXPECT_NE(file.find("[Setting]\nName=rat.kxs"), std::string::npos) << file;
    EXPECT_NE(file.find("[Hardware]\nModel=3"), std::string::npos) << file;
}

TEST(ProfileInt, TextThatIsNoWholeNumberReadsAsTheDefault)
{
    CMemoryProfile profile;
    SetProfile(&profile);
    // A trailing blank is accepted, but letters before or after the digits are not. 99999999999
    // does not fit a 32-bit int and gives the default instead of a cut-off number. The default 99
    // differs from each valid result, so the two cannot be confused.
    const std::pair<const char*, int> cases[]
        = {{"12", 12}, {"-4", -4}, {"7 ", 7}, {"", 99}, {"x1", 99}, {"1x", 99}, {"99999999999", 99}};
    for (const auto& c : cases) {
        WriteProfileString("Hardware", "Year", c.first);
        EXPECT_EQ(GetProfileInt("Hardware", "Year", 99), c.second) << c.first;
    }
    SetProfile(nullptr);
}

TEST(LockKeys, ReadFromTheKeyboardLeds)
{
    CTempProgramDir leds;
    // Builds the layout Linux uses for LEDs: a folder for each LED with a brightness file in it.
    auto led = [&](const std::string& name, const char* value) {
        QDir().mkpath(QString::fromStdString(leds.File(name)));
        leds.Write(name + "/brightness", value);
    };
    led("input3::capslock", "1\n");
    led("input3::numlock", "0\n");
    // Num Lock is 0 on input3 and 1 on input7 and must read as on, so one lit keyboard is enough.
    led("input7::numlock", "1\n"); // a second keyboard
    led("input3::scrolllock", "0\n");
    // Lit, but no lock key, so it must not count as one.
    led("phy0-led", "1\n");
    const KxLockKeys keys = KxReadLockKeys(leds.Path());
    EXPECT_TRUE(keys.m_bCaps);
    EXPECT_TRUE(keys.m_bNum);
    EXPECT_FALSE(keys.m_bScroll);
    // A missing LED folder reads as all keys off, not as an error.
    const KxLockKeys none = KxReadLockKeys(leds.File("missing"));
    EXPECT_FALSE(none.m_bCaps || none.m_bNum || none.m_bScroll);
}
struct MailCase {
    const char* name;
    std::string strBody;
    bool bAttach;
    int nToolStatus; // how the stand-in xdg-email ends
    bool bSent;
    std::vector<std::string> expectedArgs; // "LOG" stands for the attachment
};

void PrintTo(const MailCase& c, std::ostream* os)
{
    *os << c.name;
}

class MailTest : public testing::TestWithParam<MailCase> { };

// A stand-in xdg-email on PATH that notes its arguments and ends as told,
// with the real tool's refusal of an empty --body.
TEST_P(MailTest, XdgEmailGetsTheMailAndItsStatusCounts)
{
    // The script notes its arguments before it checks them, so a refused or failed call leaves its
    // record too. Its second loop remembers the previous argument to spot an empty one right after
    // --body.
    const MailCase& c = GetParam();
    CTempProgramDir dir;
    dir.Write("xdg-email",
        "#!/bin/sh\n"
        "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$KX_MAIL_ARGS\"\n"
        "prev=\"\"; for a in \"$@\"; do\n"
        "  if [ \"$prev\" = --body ] && [ -z \"$a\" ]; then exit 1; fi; prev=\"$a\"; done\n"
        "exit \"$KX_MAIL_STATUS\"\n");
    // A freshly written file is not executable, and without this the search on PATH would not
    // start it.
    QFile::setPermissions(QString::fromStdString(dir.File("xdg-email")),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    dir.Write("report.log", "2 \n");
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QByteArray::fromStdString(dir.Path()) + ":" + path);
    qputenv("KX_MAIL_ARGS", QByteArray::fromStdString(dir.File("args")));
    qputenv("KX_MAIL_STATUS", QByteArray::number(c.nToolStatus));

    KxMail mail;
    mail.m_strTo = "help@lab.example";
    mail.m_strSubject = "Bug Report";
    mail.m_strBody = c.strBody;
    // gone.log is never created: a missing attachment must be left out, while the mail still goes.
    mail.m_strAttachment = c.bAttach ? dir.File("report.log") : dir.File("gone.log");
    const bool sent = KxSendMail(mail);
    qputenv("PATH", path);

    EXPECT_EQ(sent, c.bSent);
    std::vector<std::string> args;
    std::string text = dir.Read("args");
    // Each noted argument ends with a newline, so the pieces between newlines are the arguments in
    // order.
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        args.push_back(text.substr(start, end - start));
    // The temporary folder is not known when the table is built, so "LOG" is replaced by the real
    // path here.
    std::vector<std::string> expected = c.expectedArgs;
    for (std::string& a : expected)
        if (a == "LOG")
            a = dir.File("report.log");
    EXPECT_EQ(args, expected);
}

// Cancelled expects no --body at all, since the script would answer an empty one with status 1.
// Status 3 must come back as false even though the arguments were complete.
INSTANTIATE_TEST_SUITE_P(Mails, MailTest,
    testing::Values(
        MailCase {"Sent", "From : anna", true, 0, true,
            {"--subject", "Bug Report", "--body", "From : anna", "--attach", "LOG", "help@lab.example"}},
        // After Cancel the body is empty; the log still goes.
        MailCase {"Cancelled", "", true, 0, true,
            {"--subject", "Bug Report", "--attach", "LOG", "help@lab.example"}},
        MailCase {"NoLogToAttach", "x", false, 0, true,
            {"--subject", "Bug Report", "--body", "x", "help@lab.example"}},
        // No mail program took it: reported, so the user is told where the log is.
        MailCase {"NoMailProgram", "x", true, 3, false,
            {"--subject", "Bug Report", "--body", "x", "--attach", "LOG", "help@lab.example"}}),
    [](const testing::TestParamInfo<MailCase>& info) { return std::string(info.param.name); });
} // namespace
