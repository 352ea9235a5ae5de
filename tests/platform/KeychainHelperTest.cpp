#include "AppLog.h"
#include "KeychainHelper.h"
#include "LockedSecret.h"
#include "LogTail.h"
#include "SecretStore.h"
#include "TestEnvironment.h"

#include <QDirIterator>
#include <QCoreApplication>
#include <QProcess>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// What another program sees in the keyring under our service and this account.
QString secretToolLookup(const QString &account)
{
    QProcess p;
    p.start(u"secret-tool"_s, {u"lookup"_s, u"service"_s, KeychainHelper::service, u"account"_s, account});
    p.waitForFinished(10'000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

bool anyFileUnderHomeContains(const QByteArray &needle)
{
    QDirIterator it(TestEnvironment::home(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (TestEnvironment::readFile(it.next()).contains(needle))
            return true;
    }
    return false;
}

} // namespace

TEST(KeychainHelperTest, SaveLoadOverwriteDeleteAgainstTheKeyring)
{
    ORVELLA_REQUIRE_SESSION();
    if (qEnvironmentVariable("ORVELLA_EXPECT_NO_KEYRING") == u"1"_s)
        GTEST_SKIP() << "no keyring in this registration";
    const QString key = u"backend_token"_s;
    KeychainHelper::remove(key);
    EXPECT_EQ(KeychainHelper::load(key), std::nullopt);
    KeychainHelper::remove(u"never_saved"_s);  // reports nothing

    KeychainHelper::save(key, u"first-token"_s);
    EXPECT_EQ(KeychainHelper::load(key), u"first-token"_s);
    EXPECT_EQ(secretToolLookup(key), u"first-token"_s);

    KeychainHelper::save(key, u"second-tökén"_s);
    EXPECT_EQ(KeychainHelper::load(key), u"second-tökén"_s);
    EXPECT_EQ(secretToolLookup(key), u"second-tökén"_s);

    KeychainHelper::remove(key);
    EXPECT_EQ(KeychainHelper::load(key), std::nullopt);
    EXPECT_EQ(secretToolLookup(key), QString());
}

// Registered a second time with a session bus that does not exist (see CMakeLists.txt).
TEST(KeychainHelperTest, NoSecretServiceLogsAndNeverFallsBackToAFile)
{
    if (qEnvironmentVariable("ORVELLA_EXPECT_NO_KEYRING") != u"1"_s)
        GTEST_SKIP() << "runs in the no-keyring registration";
    KeychainHelper::save(u"groq_api_key"_s, u"secret-value-123"_s);
    EXPECT_EQ(KeychainHelper::load(u"groq_api_key"_s), std::nullopt);

    appLogFlush();
    const QByteArray log = TestEnvironment::readFile(logFilePath());
    EXPECT_TRUE(log.contains("[Murmo] ERROR: Keychain save failed for 'groq_api_key': ")) << log.toStdString();
    EXPECT_FALSE(anyFileUnderHomeContains("secret-value-123"));
}

TEST(KeychainHelperTest, SaveReplacesTheItemInOneStep)
{
    ORVELLA_REQUIRE_SESSION();
    if (qEnvironmentVariable("ORVELLA_EXPECT_NO_KEYRING") == u"1"_s)
        GTEST_SKIP() << "no keyring in this registration";
    // A reader running beside the saves never finds the item missing, as it would between a
    // delete and an add.
    const QString key = u"replace_test_%1"_s.arg(QCoreApplication::applicationPid());
    KeychainHelper::save(key, u"v0"_s);
    std::atomic<bool> saving = true;
    std::atomic<int> reads = 0, misses = 0;
    std::thread reader([&] {
        while (saving) {
            if (!KeychainHelper::load(key))
                ++misses;
            ++reads;
        }
    });
    // At least sixty saves, and on until the reader has read beside them (a busy machine may
    // leave it no core for a while).
    int last = 0;
    while (last < 60 || reads.load() <= 10)
        KeychainHelper::save(key, u"v%1"_s.arg(++last));
    saving = false;
    reader.join();
    EXPECT_EQ(misses, 0) << "of " << reads << " reads";
    EXPECT_EQ(KeychainHelper::load(key), u"v%1"_s.arg(last));
    KeychainHelper::remove(key);
}

TEST(KeychainHelperTest, ALockedItemReadsAsAbsentWithoutWaiting)
{
    ORVELLA_REQUIRE_SESSION();
    if (qEnvironmentVariable("ORVELLA_EXPECT_NO_KEYRING") == u"1"_s)
        GTEST_SKIP() << "no keyring in this registration";
    const QString key = u"locked_test_%1"_s.arg(QCoreApplication::applicationPid());
    ASSERT_TRUE(addLockedSecret(KeychainHelper::service, key, u"hidden"_s));
    LogTail log;
    for (int i = 0; i < 3; ++i) {
        // No call waited on an unlock prompt that nobody answers: such a call would have been
        // cancelled at its bound and answered with that error, never with the locked item.
        SecretStore::Status status;
        EXPECT_EQ(SecretStore::lookup(KeychainHelper::service, key, &status), std::nullopt);
        EXPECT_TRUE(status.locked) << "attempt " << i << ": " << status.message.toStdString();
        EXPECT_EQ(KeychainHelper::load(key), std::nullopt);
    }
    EXPECT_EQ(log.count(u"[Murmo] Keychain: '%1' is in a locked keyring"_s.arg(key)), 1) << log.text().toStdString();
    EXPECT_TRUE(SecretStore::unlockPromptRequested());
    EXPECT_FALSE(log.contains(u"hidden"_s));
}
