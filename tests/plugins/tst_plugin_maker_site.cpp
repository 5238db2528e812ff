// The test servers other tests build on: the maker's-site stand-in answers
// exactly what it was given, and the demo site is served as built.
#include "MakerSiteServer.h"
#include "TestEnvironment.h"

#include <QtNetwork>
#include <QtTest>

namespace {
// status stays 0 when no HTTP status arrived, for example when the wait timed out.
struct Reply {
    int status = 0;
    QByteArray body;
    QByteArray contentType;
};

// Makes one blocking GET by waiting up to ten seconds on the finished signal. The user agent is
// set only when one is given. The isFinished check skips a wait that would never see an already
// emitted signal.
Reply get(const QUrl &url, const QByteArray &userAgent = {})
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    if (!userAgent.isEmpty())
        request.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
    QNetworkReply *reply = manager.get(request);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished())
        finished.wait(10000);
    // Status, body and content type are read out before the reply is deleted.
    Reply r{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
            reply->header(QNetworkRequest::ContentTypeHeader).toByteArray()};
    delete reply;
    return r;
}
}

class PluginMakerSiteTest : public QObject {
    Q_OBJECT
private slots:
    void answers()
    {
        // Files in this folder are served under templates/ on the site.
        const QString templates = TestEnvironment::freshFolder(QStringLiteral("maker-templates"));
        QFile file(templates + "/Demo.qtp");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("template bytes");
        file.close();

        MakerSiteServer site;
        site.serveTemplates(templates);
        site.start();
        QVERIFY(site.base().startsWith("http://127.0.0.1:"));
        QVERIFY(site.base().endsWith('/'));

        // The body is returned byte for byte, blanks and CR LF included, along with the given
        // content type. This lets RemoteDateIsNewer's stripping be tested against a real reply.
        site.setTemplateDate("Demo.qtp", " 20240102\r\n", "text/plain");
        Reply r = get(site.url("filedate.php?plugin=Demo.qtp"));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.body, QByteArray(" 20240102\r\n"));
        QCOMPARE(r.contentType, QByteArray("text/plain"));
        // The server counts the date queries made for each template name.
        QCOMPARE(site.templateDateQueries("Demo.qtp"), 1);

        // Changed while running; other names are unknown.
        site.setTemplateDate("Demo.qtp", "20250101");
        QCOMPARE(get(site.url("filedate.php?plugin=Demo.qtp")).body, QByteArray("20250101"));
        QCOMPARE(get(site.url("filedate.php?plugin=Other.qtp")).status, 404);
        // The 404 query for Other.qtp did not add to Demo.qtp's count.
        QCOMPARE(site.templateDateQueries("Demo.qtp"), 2);

        // The program date answers 404 until it is set, and even then only for prog=self.
        QCOMPARE(get(site.url("progdate.php?prog=self")).status, 404);
        site.setProgramDate("20240301");
        QCOMPARE(get(site.url("progdate.php?prog=self")).body, QByteArray("20240301"));
        QCOMPARE(get(site.url("progdate.php?prog=other")).status, 404);

        QCOMPARE(get(site.url("templates/Demo.qtp")).body, QByteArray("template bytes"));
        // The page echoes the request's user agent with the angle brackets escaped as HTML.
        QVERIFY(get(site.url("browsertype.php"), "Probe <Agent> 1.0").body.contains("Probe &lt;Agent&gt; 1.0"));
    }

    void demoSite()
    {
        DemoSiteServer demo;
        demo.start();
        // Starting the demo server exports its base address in VINTRA_DEMO_SITE, the variable the
        // shipped templates read for their start page.
        QCOMPARE(qEnvironmentVariable("VINTRA_DEMO_SITE"), demo.base());
        const Reply index = get(demo.url("index.html"));
        QCOMPARE(index.status, 200);
        QVERIFY(index.body.contains("<form id=\"search\""));
        // The server counts detail-page fetches, and this check shows the index alone fetches
        // none.
        QCOMPARE(demo.detailPageRequests(), 0);
        QVERIFY(QString::fromUtf8(get(demo.url("detail/0002.html")).body).contains("makis@taverna.example"));
        QCOMPARE(demo.detailPageRequests(), 1);
    }
};

QTEST_GUILESS_MAIN(PluginMakerSiteTest)
#include "tst_plugin_maker_site.moc"
