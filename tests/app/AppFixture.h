#pragma once
// A program start on a temporary program folder, an in-memory profile and
// the recording messenger; nothing touches the user's own files.

#include "KxTestSupport.h"
#include "app/CKymaApp.h"
#include "app/CMainFrame.h"
#include "base/KxGlobals.h"
#include "base/KxProfile.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <memory>

class AppFixture : public testing::Test {
protected:
    AppFixture()
    {
        SetProfile(&m_profile);
        g_bDebugMode = false;
        g_bBetaMode = false;
        g_bNewerVersionSeen = false;
        g_bRegionSelected = false;
        g_bScopeMode = 0;
        g_nSoftwareType = 0;
    }
    ~AppFixture() override
    {
        m_pApp.reset();
        SetProfile(nullptr);
        g_bRegionSelected = false;
        g_bScopeMode = 0;
    }

    // Builds the application for this folder (without starting it).
    CKymaApp& Make(QStringList extra = {})
    {
        QStringList args {"kymodex", "--no-splash", "--program-dir", QString::fromStdString(m_dir.Path())};
        args << extra;
        m_cmdLine = KxParseCommandLine(args);
        m_pApp = std::make_unique<CKymaApp>(m_cmdLine);
        m_pApp->SetMailSender([this](const KxMail& mail) {
            m_mails.push_back(mail);
            return m_bMailWorks;
        });
        return *m_pApp;
    }
    // Builds and starts it; the test fails when start-up does.
    CKymaApp& Start(QStringList extra = {})
    {
        Make(extra);
        EXPECT_TRUE(m_pApp->InitInstance());
        return *m_pApp;
    }
    CMainFrame& Frame() { return *m_pApp->GetMainFrame(); }

    CTempProgramDir m_dir;
    CRecordingMessenger m_messages;
    CMemoryProfile m_profile;
    KxCommandLine m_cmdLine;
    std::unique_ptr<CKymaApp> m_pApp;
    std::vector<KxMail> m_mails;
    bool m_bMailWorks = true;
};
