#pragma once

// One trusted local HTTPS server (and its CONNECT proxy) for every test of
// the transport, the service addresses pointed at it, and a few helpers.

#include "LocalHttpsServer.h"
#include "NetworkChecker.h"
#include "TestEnv.h"

#include "config/ConfigFileHandler.h"

#include <QCoreApplication>
#include <QTcpServer>

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>


namespace transporttest {

class TransportFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!server()) {
            server() = std::make_unique<kvtest::LocalHttpsServer>(kvtest::makeTempDir(QStringLiteral("https")));
            if (server()->ok()) {
                server()->trust();
            }
        }
    }

    void SetUp() override
    {
        ASSERT_TRUE(server()->ok()) << server()->error().toStdString();
        pointServicesAt(server()->base());
        // Every test starts with a fresh reachability check.
        NetworkChecker::getInstance()->invalidate();
        server()->clearLogs();
        setPostAnswer(200, 0);
        const auto config = ConfigFileHandler::getInstance();
        config->setLong(QStringLiteral("ProxyUse"), 0);
        config->setLong(QStringLiteral("ConnectionTimeOut"), 5);
    }

    void TearDown() override
    {
        const auto config = ConfigFileHandler::getInstance();
        config->setLong(QStringLiteral("ProxyUse"), 0);
        config->setQString(QStringLiteral("ProxyIP"), QStringLiteral("127.0.0.1"));
        config->setLong(QStringLiteral("ProxyPort"), 80);
        config->setLong(QStringLiteral("ConnectionTimeOut"), 5);
    }

    static std::unique_ptr<kvtest::LocalHttpsServer> &server()
    {
        static std::unique_ptr<kvtest::LocalHttpsServer> s;
        return s;
    }

    // The maker's addresses of a program without the application object;
    // the process's reachability check forgets its last answer.
    static void pointServicesAt(const QString &base)
    {
        QCoreApplication::instance()->setProperty("serviceBase", base);
        NetworkChecker::getInstance()->invalidate();
    }

    // How the server answers the next POSTs of an upload.
    static void setPostAnswer(int status, int delayMs, qint64 bodyBytes = -1)
    {
        server()->setPostAnswer(status, delayMs, bodyBytes);
    }

    // A port on 127.0.0.1 where nothing listens.
    static int closedPort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const int port = probe.serverPort();
        probe.close();
        return port;
    }
};

} // namespace transporttest
