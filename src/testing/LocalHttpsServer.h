#pragma once

// A local HTTPS server for network tests: Python's http.server with a
// self-signed certificate for 127.0.0.1 made by openssl in the test's own
// folder, beside it an HTTP CONNECT proxy and the same server over plain
// http. All listen on 127.0.0.1 only, at ports the system picks, and record
// what they were asked:
//
//   GET  /packages/packages.xml   a small packages list
//   GET  /body/<n>                n bytes "0123456789012..." (n <= 50 MB)
//   GET  /status/<code>           that status with the body "page <code>"
//   GET  /slow/<ms>               the headers at once, the body "late" after ms
//   GET  /drip/<any path>         the headers of a long body at once, then
//                                 one byte of it every 0.5 s
//   GET  /redirect                302 to /body/4
//   GET  /files/<path>            the file serveFile gave that path, else 404
//                                 (.svg and .xhtml files with their types)
//   POST any path                 answers with the status, after the delay
//                                 and with the body size that setPostAnswer
//                                 chose (200 "received" at once at first);
//                                 the body of the last POST is kept
//
// requests() gives one line per request served over https: "<METHOD>
// <path>", plainRequests() the same over plain http; the body and headers
// of the last POST are kept as files. tunnels() gives one
// line "CONNECT <host:port>" per proxy tunnel, handshakes() one line
// "TLS <name>" per TLS handshake begun with the https server, with the
// host name the client asked for ("-" for none, as for an address given
// as numbers): a connection that never sends a request is counted there
// too. The test trusts the
// certificate by adding it to Qt's default SSL configuration.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace kvtest {

class LocalHttpsServer
{
public:
    // Starts the server with its files in folder; check ok() afterwards.
    explicit LocalHttpsServer(const QString &folder) : m_folder(folder)
    {
        QDir().mkpath(folder);
        const QString key = folder + QStringLiteral("/key.pem");
        const QString cert = folder + QStringLiteral("/cert.pem");
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("ec"), QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                       QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
                       QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("2"),
                       QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1")});
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
            m_error = QStringLiteral("openssl failed: ") + QString::fromUtf8(openssl.readAllStandardError());
            return;
        }
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3"), {QStringLiteral("-u"), QStringLiteral("-c"), script(), folder});
        if (!m_process.waitForStarted(20000)) {
            m_error = QStringLiteral("python3 did not start");
            return;
        }
        // The first line names both ports.
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(20000)) {
                m_error = QStringLiteral("server did not start: ") + QString::fromUtf8(m_process.readAllStandardError());
                return;
            }
        }
        const QStringList ports = QString::fromUtf8(m_process.readLine()).trimmed().split(QLatin1Char(' '));
        if (ports.size() == 3) {
            m_port = ports.at(0).toInt();
            m_proxyPort = ports.at(1).toInt();
            m_plainPort = ports.at(2).toInt();
        }
        if (m_port <= 0 || m_proxyPort <= 0 || m_plainPort <= 0) {
            m_error = QStringLiteral("server named no ports");
        }
    }

    ~LocalHttpsServer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    LocalHttpsServer(const LocalHttpsServer &) = delete;
    LocalHttpsServer &operator=(const LocalHttpsServer &) = delete;

    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    int port() const { return m_port; }
    int proxyPort() const { return m_proxyPort; }
    // The port of the same server over plain http.
    int plainPort() const { return m_plainPort; }
    // "https://127.0.0.1:<port>/"
    QString base() const { return QStringLiteral("https://127.0.0.1:%1/").arg(m_port); }
    QString url(const QString &path) const { return base() + path; }
    QString certificateFile() const { return m_folder + QStringLiteral("/cert.pem"); }

    // Adds the server's certificate to Qt's default SSL configuration, so
    // every later connection of the process trusts it.
    void trust() const
    {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.addCaCertificates(QSslCertificate::fromPath(certificateFile()));
        QSslConfiguration::setDefaultConfiguration(config);
    }

    QStringList requests() const { return lines(QStringLiteral("/requests.log")); }
    QStringList plainRequests() const { return lines(QStringLiteral("/plain-requests.log")); }
    QStringList tunnels() const { return lines(QStringLiteral("/tunnels.log")); }
    QStringList handshakes() const { return lines(QStringLiteral("/handshakes.log")); }
    QByteArray lastPostBody() const { return read(QStringLiteral("/post-body.bin")); }
    // Header names in lower case.
    QJsonObject lastPostHeaders() const
    {
        return QJsonDocument::fromJson(read(QStringLiteral("/post-headers.json"))).object();
    }
    QString lastPostBodyFile() const { return m_folder + QStringLiteral("/post-body.bin"); }

    // The status and delay of the answers to the next POSTs, and their body:
    // "received", or bodyBytes bytes "0123456789012..." when 0 or more.
    void setPostAnswer(int status, int delayMs, qint64 bodyBytes = -1) const
    {
        QFile f(m_folder + QStringLiteral("/post-answer.txt"));
        if (f.open(QIODevice::WriteOnly)) {
            f.write(QStringLiteral("%1 %2 %3").arg(status).arg(delayMs).arg(bodyBytes).toUtf8());
        }
    }

    // Serves data at "/files/<path>" (path relative, without "..").
    bool serveFile(const QString &path, const QByteArray &data) const
    {
        const QString file = m_folder + QStringLiteral("/files/") + path;
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
    }
    // Stops serving "/files/<path>".
    void removeFile(const QString &path) const { QFile::remove(m_folder + QStringLiteral("/files/") + path); }

    // Forgets the requests and tunnels recorded so far.
    void clearLogs() const
    {
        QFile::remove(m_folder + QStringLiteral("/requests.log"));
        QFile::remove(m_folder + QStringLiteral("/plain-requests.log"));
        QFile::remove(m_folder + QStringLiteral("/tunnels.log"));
        QFile::remove(m_folder + QStringLiteral("/handshakes.log"));
    }

private:
    QStringList lines(const QString &name) const
    {
        return QString::fromUtf8(read(name)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QByteArray read(const QString &name) const
    {
        QFile f(m_folder + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static QString script()
    {
        return QStringLiteral(R"PY(
import http.server, json, os, socket, ssl, sys, threading, time, select
folder = sys.argv[1]
lock = threading.Lock()

def log(name, line):
    with lock:
        with open(os.path.join(folder, name), 'a') as f:
            f.write(line + '\n')

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    requests_log = 'requests.log'
    def log_message(self, *args):
        pass
    def send(self, status, body, headers=None):
        self.send_response(status)
        self.send_header('Content-Length', str(len(body)))
        for k, v in (headers or {}).items():
            self.send_header(k, v)
        self.end_headers()
        self.wfile.write(body)
    def do_GET(self):
        log(self.requests_log, 'GET ' + self.path)
        parts = self.path.strip('/').split('/')
        if self.path == '/packages/packages.xml':
            self.send(200, b'<Packages/>')
        elif parts[0] == 'body' and len(parts) == 2:
            n = min(int(parts[1]), 50 * 1024 * 1024)
            self.send(200, (b'0123456789' * (n // 10 + 1))[:n])
        elif parts[0] == 'status' and len(parts) == 2:
            code = int(parts[1])
            self.send(code, ('page %d' % code).encode())
        elif parts[0] == 'slow' and len(parts) == 2:
            self.send_response(200)
            self.send_header('Content-Length', '4')
            self.end_headers()
            self.wfile.flush()
            time.sleep(int(parts[1]) / 1000.0)
            try:
                self.wfile.write(b'late')
            except OSError:
                pass
        elif parts[0] == 'drip':
            self.send_response(200)
            self.send_header('Content-Length', '1000000')
            self.end_headers()
            try:
                for _ in range(1000000):
                    self.wfile.write(b'x')
                    self.wfile.flush()
                    time.sleep(0.5)
            except OSError:
                pass
        elif self.path == '/redirect':
            self.send(302, b'', {'Location': '/body/4'})
        elif parts[0] == 'files' and len(parts) > 1 and '..' not in parts and '' not in parts:
            try:
                with open(os.path.join(folder, 'files', *parts[1:]), 'rb') as f:
                    data = f.read()
                types = {'.svg': 'image/svg+xml', '.xhtml': 'application/xhtml+xml'}
                kind = types.get(os.path.splitext(parts[-1])[1])
                self.send(200, data, {'Content-Type': kind} if kind else None)
            except OSError:
                self.send(404, b'not here')
        else:
            self.send(404, b'not here')
    def do_POST(self):
        length = int(self.headers.get('Content-Length', '0'))
        body = self.rfile.read(length)
        log(self.requests_log, 'POST ' + self.path)
        with open(os.path.join(folder, 'post-body.bin'), 'wb') as f:
            f.write(body)
        with open(os.path.join(folder, 'post-headers.json'), 'w') as f:
            json.dump({k.lower(): v for k, v in self.headers.items()}, f)
        status, delay, size = 200, 0, -1
        try:
            with open(os.path.join(folder, 'post-answer.txt')) as f:
                status, delay, size = [int(v) for v in f.read().split()]
        except (OSError, ValueError):
            pass
        if delay:
            time.sleep(delay / 1000.0)
        answer = b'received' if size < 0 else (b'0123456789' * (size // 10 + 1))[:size]
        try:
            self.send(status, answer)
        except OSError:
            pass

class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    def get_request(self):
        sock, addr = self.socket.accept()
        return context.wrap_socket(sock, server_side=True), addr
    def handle_error(self, request, client_address):
        pass

context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(os.path.join(folder, 'cert.pem'), os.path.join(folder, 'key.pem'))
def on_hello(sock, name, ctx):
    log('handshakes.log', 'TLS ' + (name or '-'))
context.sni_callback = on_hello
server = Server(('127.0.0.1', 0), Handler)

class PlainHandler(Handler):
    requests_log = 'plain-requests.log'

class PlainServer(http.server.ThreadingHTTPServer):
    daemon_threads = True
    def handle_error(self, request, client_address):
        pass

plain = PlainServer(('127.0.0.1', 0), PlainHandler)

def relay(a, b):
    try:
        while True:
            ready, _, _ = select.select([a, b], [], [], 30)
            if not ready:
                return
            for s in ready:
                data = s.recv(65536)
                if not data:
                    return
                (b if s is a else a).sendall(data)
    except OSError:
        pass
    finally:
        a.close()
        b.close()

def proxy_client(conn):
    data = b''
    while b'\r\n\r\n' not in data:
        chunk = conn.recv(4096)
        if not chunk:
            conn.close()
            return
        data += chunk
    line = data.split(b'\r\n')[0].decode()
    method, target = line.split(' ')[:2]
    if method != 'CONNECT':
        conn.sendall(b'HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n')
        conn.close()
        return
    log('tunnels.log', 'CONNECT ' + target)
    host, port = target.rsplit(':', 1)
    if host not in ('127.0.0.1', 'localhost'):
        conn.sendall(b'HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n')
        conn.close()
        return
    upstream = socket.create_connection(('127.0.0.1', int(port)))
    conn.sendall(b'HTTP/1.1 200 Connection established\r\n\r\n')
    relay(conn, upstream)

proxy = socket.socket()
proxy.bind(('127.0.0.1', 0))
proxy.listen(16)

def proxy_loop():
    while True:
        conn, _ = proxy.accept()
        threading.Thread(target=proxy_client, args=(conn,), daemon=True).start()

threading.Thread(target=proxy_loop, daemon=True).start()
print(server.server_address[1], proxy.getsockname()[1], plain.server_address[1], flush=True)

# Ends with the test program: the parent closes our standard input.
threading.Thread(target=server.serve_forever, daemon=True).start()
threading.Thread(target=plain.serve_forever, daemon=True).start()
sys.stdin.read()
)PY");
    }

    QString m_folder;
    QProcess m_process;
    QString m_error;
    int m_port = 0;
    int m_proxyPort = 0;
    int m_plainPort = 0;
};

} // namespace kvtest
