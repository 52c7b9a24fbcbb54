// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SftpClient.h"

#include "platform/FtpListParser.h"
#include "platform/LastError.h"
#include "platform/LocalFiles.h"
#include "platform/SftpPieces.h"
#include "platform/Socket.h"
#include "platform/Wildcard.h"

#include <libssh/libssh.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// How many reads and writes a transfer keeps in flight: 64 of 32 KiB (or the
// lengths the server names) keep a fast link busy, as OpenSSH's client does.
constexpr size_t InFlight = 64;
// The largest packet taken from a server: a read's reply of the longest length
// asked for, or a listing's piece.
constexpr uint32_t MaxPacket = 1024 * 1024;
// The longest read or write asked for, whatever the server offers.
constexpr uint32_t MaxTransferLength = 256 * 1024;
// How often a wait looks at the cancel flag.
constexpr int CancelPollMs = 100;

// Packet types and flags of the file protocol, version 3.
enum : unsigned char {
    FxpInit = 1,
    FxpVersion = 2,
    FxpOpen = 3,
    FxpClose = 4,
    FxpRead = 5,
    FxpWrite = 6,
    FxpLstat = 7,
    FxpFstat = 8,
    FxpSetstat = 9,
    FxpOpendir = 11,
    FxpReaddir = 12,
    FxpRemove = 13,
    FxpMkdir = 14,
    FxpRmdir = 15,
    FxpRealpath = 16,
    FxpStat = 17,
    FxpRename = 18,
    FxpStatus = 101,
    FxpHandle = 102,
    FxpData = 103,
    FxpName = 104,
    FxpAttrs = 105,
    FxpExtended = 200,
    FxpExtendedReply = 201,
};
constexpr uint32_t FxfRead = 0x01;
constexpr uint32_t FxfWrite = 0x02;
constexpr uint32_t FxfAppend = 0x04;
constexpr uint32_t FxfCreat = 0x08;
constexpr uint32_t FxfTrunc = 0x10;
constexpr uint32_t AttrSize = 0x01;
constexpr uint32_t AttrUidGid = 0x02;
constexpr uint32_t AttrPermissions = 0x04;
constexpr uint32_t AttrTimes = 0x08;
constexpr uint32_t AttrExtended = 0x80000000u;
constexpr uint32_t FxOk = 0;
constexpr uint32_t FxEof = 1;

bool fail(uint32_t code)
{
    setLastError(code);
    return false;
}

bool holdsLineBreakOrNul(const std::string &s)
{
    return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

int msLeft(std::chrono::steady_clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() <= 0 ? 0 : static_cast<int>(std::min<int64_t>(left.count(), INT32_MAX));
}

// "host", "host:port", "[v6]:port", "[v6]" or a bare IPv6 address.
bool splitAddress(const std::string &server, std::string &host, uint16_t &port)
{
    port = 22;
    std::string portText;
    if (!server.empty() && server[0] == '[') {
        const size_t close = server.find(']');
        if (close == std::string::npos)
            return false;
        host = server.substr(1, close - 1);
        if (close + 1 < server.size()) {
            if (server[close + 1] != ':' || close + 2 >= server.size())
                return false;
            portText = server.substr(close + 2);
        }
    } else {
        const size_t colon = server.find(':');
        if (colon != std::string::npos && server.find(':', colon + 1) == std::string::npos) {
            host = server.substr(0, colon);
            portText = server.substr(colon + 1);
            if (portText.empty())
                return false;
        } else {
            host = server;
        }
    }
    if (host.empty() || host.find('/') != std::string::npos)
        return false;
    if (!portText.empty()) {
        if (portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos)
            return false;
        const int value = std::atoi(portText.c_str());
        if (value <= 0 || value > 65535)
            return false;
        port = static_cast<uint16_t>(value);
    }
    return true;
}

std::string base64(const unsigned char *data, size_t size)
{
    std::string out(4 * ((size + 2) / 3) + 1, '\0');
    const int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()), data, static_cast<int>(size));
    out.resize(static_cast<size_t>(std::max(n, 0)));
    return out;
}

bool unbase64(const std::string &text, std::string &out)
{
    out.assign(3 * (text.size() / 4) + 3, '\0');
    const int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                        reinterpret_cast<const unsigned char *>(text.data()), static_cast<int>(text.size()));
    if (n < 0)
        return false;
    size_t size = static_cast<size_t>(n);
    // EVP_DecodeBlock counts the padding as zero bytes.
    for (size_t i = text.size(); i > 0 && text[i - 1] == '=' && size > 0; --i)
        --size;
    out.resize(size);
    return true;
}

// OpenSSH's form: "SHA256:" and the unpadded base64 of the key blob's hash.
std::string fingerprintOf(const std::string &blob)
{
    unsigned char hash[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(blob.data(), blob.size(), hash, &length, EVP_sha256(), nullptr);
    std::string text = base64(hash, length);
    while (!text.empty() && text.back() == '=')
        text.pop_back();
    return "SHA256:" + text;
}

std::string siteOf(const std::string &host, uint16_t port)
{
    return port == 22 ? host : "[" + host + "]:" + std::to_string(port);
}

// A key file that opens only with a passphrase: a PEM key marked ENCRYPTED, or
// an OpenSSH key whose cipher is not "none".
bool keyFileEncrypted(const std::string &path)
{
    std::string data;
    if (!readWholeFile(path, data))
        return false;
    if (data.find("ENCRYPTED") != std::string::npos)
        return true;
    const std::string begin = "-----BEGIN OPENSSH PRIVATE KEY-----";
    const size_t start = data.find(begin);
    if (start == std::string::npos)
        return false;
    const size_t end = data.find("-----END", start + begin.size());
    std::string body;
    for (size_t i = start + begin.size(); i < std::min(end, data.size()); ++i) {
        if (data[i] != '\n' && data[i] != '\r')
            body.push_back(data[i]);
    }
    std::string blob;
    if (!unbase64(body, blob))
        return false;
    // "openssh-key-v1\0", then the cipher name as a string with a 4-byte length.
    const size_t at = 15;
    if (blob.size() < at + 4)
        return false;
    const auto *p = reinterpret_cast<const unsigned char *>(blob.data() + at);
    const size_t length = (size_t{p[0]} << 24) | (size_t{p[1]} << 16) | (size_t{p[2]} << 8) | p[3];
    return blob.compare(at + 4, length, "none") != 0;
}

std::string sshDirectoryOf(const FtpOptions &options)
{
    if (!options.sshDirectory.empty())
        return options.sshDirectory;
    const char *home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.ssh";
}

std::string statusText(uint32_t status)
{
    switch (status) {
    case 2:  // no such file
    case 10: // no such path
        return "SFTP: No such file or directory (" + std::to_string(status) + ")";
    case 3:
        return "SFTP: Permission denied (3)";
    case 11:
        return "SFTP: File already exists (11)";
    case 18:
        return "SFTP: Directory not empty (18)";
    case 8:
        return "SFTP: Operation unsupported (8)";
    case 14: // no space on the file system
    case 15: // quota exceeded
        return "SFTP: No space left (" + std::to_string(status) + ")";
    default:
        return "SFTP: Failure (" + std::to_string(status) + ")";
    }
}

void putU32(std::string &out, uint32_t value)
{
    const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 8), static_cast<char>(value)};
    out.append(bytes, 4);
}

void putU64(std::string &out, uint64_t value)
{
    putU32(out, static_cast<uint32_t>(value >> 32));
    putU32(out, static_cast<uint32_t>(value));
}

void putString(std::string &out, std::string_view text)
{
    putU32(out, static_cast<uint32_t>(text.size()));
    out.append(text);
}

uint32_t u32At(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return (uint32_t{u[0]} << 24) | (uint32_t{u[1]} << 16) | (uint32_t{u[2]} << 8) | u[3];
}

// Reads the fields of a packet's body; a read past its end marks it broken.
class Reader {
public:
    Reader(const char *data, size_t size) : m_p(data), m_left(size) {}
    bool ok() const { return m_ok; }
    uint32_t u32()
    {
        if (!take(4))
            return 0;
        return u32At(m_p - 4);
    }
    uint64_t u64()
    {
        const uint64_t high = u32();
        return (high << 32) | u32();
    }
    std::string_view string()
    {
        const uint32_t length = u32();
        if (!take(length))
            return {};
        return {m_p - length, length};
    }

private:
    bool take(size_t n)
    {
        if (!m_ok || m_left < n) {
            m_ok = false;
            return false;
        }
        m_p += n;
        m_left -= n;
        return true;
    }
    const char *m_p;
    size_t m_left;
    bool m_ok = true;
};

// A request: its length, type, id and body.
std::string requestPacket(unsigned char type, uint32_t id, const std::string &body)
{
    std::string out;
    out.reserve(body.size() + 9);
    putU32(out, static_cast<uint32_t>(body.size() + 5));
    out += static_cast<char>(type);
    putU32(out, id);
    out += body;
    return out;
}

std::string pathBody(std::string_view path)
{
    std::string body;
    putString(body, path);
    return body;
}

void initLibrary()
{
    static const int initialised = ssh_init();
    (void)initialised;
}

// The bytes of a key as SSH sends it ("blob"), empty when it has none.
std::string blobOf(ssh_key key)
{
    char *text = nullptr;
    if (!key || ssh_pki_export_pubkey_base64(key, &text) != SSH_OK || !text)
        return {};
    std::string blob;
    if (!unbase64(text, blob))
        blob.clear();
    ssh_string_free_char(text);
    return blob;
}

// The key of this type on record for a site, from the first file that has one.
std::string knownKeyOf(const std::string &site, const std::string &type,
                       std::initializer_list<std::string> files)
{
    for (const std::string &file : files) {
        std::string data;
        if (file.empty() || !readWholeFile(file, data))
            continue;
        size_t pos = 0;
        while (pos < data.size()) {
            const size_t end = std::min(data.find('\n', pos), data.size());
            const std::string line = data.substr(pos, end - pos);
            pos = end + 1;
            ssh_knownhosts_entry *entry = nullptr;
            if (ssh_known_hosts_parse_line(site.c_str(), line.c_str(), &entry) != SSH_OK || !entry)
                continue;
            std::string blob;
            if (entry->publickey && type == ssh_key_type_to_char(ssh_key_type(entry->publickey)))
                blob = blobOf(entry->publickey);
            ssh_knownhosts_entry_free(entry);
            if (!blob.empty())
                return blob;
        }
    }
    return {};
}

} // namespace

struct SftpClient::Reply {
    unsigned char type = 0;
    std::string body; // after the id
};

struct SftpClient::Attributes {
    uint32_t flags = 0;
    uint64_t size = 0;
    uint32_t permissions = 0;
    uint32_t atime = 0;
    uint32_t mtime = 0;

    bool kind(uint32_t bits) const { return (flags & AttrPermissions) && (permissions & 0170000) == bits; }
    bool isDirectory() const { return kind(0040000); }
    bool isLink() const { return kind(0120000); }

    bool read(Reader &in)
    {
        flags = in.u32();
        if (flags & AttrSize)
            size = in.u64();
        if (flags & AttrUidGid) {
            in.u32();
            in.u32();
        }
        if (flags & AttrPermissions)
            permissions = in.u32();
        if (flags & AttrTimes) {
            atime = in.u32();
            mtime = in.u32();
        }
        if (flags & AttrExtended) {
            for (uint32_t n = in.u32(); n > 0 && in.ok(); --n) {
                in.string();
                in.string();
            }
        }
        return in.ok();
    }
    void write(std::string &out) const
    {
        putU32(out, flags);
        if (flags & AttrSize)
            putU64(out, size);
        if (flags & AttrPermissions)
            putU32(out, permissions);
        if (flags & AttrTimes) {
            putU32(out, atime);
            putU32(out, mtime);
        }
    }
};

// Holds the session against the keepalive thread and marks it used.
class SftpClient::Lock {
public:
    explicit Lock(SftpClient &client) : m_client(client), m_lock(client.m_mutex) {}
    ~Lock() { m_client.touch(); }
    Lock(const Lock &) = delete;
    Lock &operator=(const Lock &) = delete;

private:
    SftpClient &m_client;
    std::unique_lock<std::mutex> m_lock;
};

SftpClient::SftpClient(FtpOptions options) : m_options(std::move(options))
{
    initLibrary();
    if (m_options.keepaliveSeconds > 0)
        m_keepalive = std::thread([this] { keepaliveLoop(); });
}

SftpClient::~SftpClient()
{
    close();
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_keepalive.joinable())
        m_keepalive.join();
}

void SftpClient::notify(uint32_t context, FtpStatus status, const std::string &text, uint64_t bytes)
{
    if (m_callback)
        m_callback(context, status, text, bytes);
}

SftpClient::Clock::time_point SftpClient::requestDeadline() const
{
    return Clock::now() + std::chrono::milliseconds(m_options.replyTimeoutMs);
}

bool SftpClient::waitSocket(Clock::time_point deadline, bool cancellable)
{
    pollfd p{m_fd, POLLIN, 0};
    if (m_session && (ssh_get_poll_flags(m_session) & SSH_WRITE_PENDING))
        p.events |= POLLOUT;
    for (;;) {
        // A Cancel lets the call under way end cleanly (data flows again within
        // moments) so that the session stays usable; a server that sends nothing
        // loses the connection instead.
        if (cancellable && m_cancel && m_cancel->load()) {
            if (m_cancelGrace == Clock::time_point{}) {
                m_cancelGrace = Clock::now() + std::chrono::milliseconds(300);
            } else if (Clock::now() >= m_cancelGrace) {
                drop(err::OperationCancelled);
                return false;
            }
        }
        const int left = msLeft(deadline);
        if (left == 0) {
            drop(err::InternetTimeout);
            return false;
        }
        const int n = pollFor(&p, 1, cancellable ? std::min(left, CancelPollMs) : left);
        if (n != 0)
            return true; // ready, or an error libssh will report
    }
}

template <typename F>
bool SftpClient::await(F &&call, int &result, Clock::time_point deadline, bool cancellable)
{
    for (;;) {
        result = call();
        if (result != SSH_AGAIN)
            return true;
        if (!waitSocket(deadline, cancellable))
            return false;
    }
}

void SftpClient::drop(uint32_t code)
{
    teardown();
    m_dropped = true;
    setLastError(code);
}

void SftpClient::teardown()
{
    // Nothing may wait on a connection being torn down: with the socket shut,
    // libssh's goodbyes fail at once, and freeing the session frees its channel.
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_RDWR);
    m_channel = nullptr;
    if (m_session) {
        ssh_free(m_session);
        m_session = nullptr;
    }
    m_inBegin = m_inEnd = 0;
    m_posixRename = false;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
        notify(m_context, FtpStatus::ConnectionClosed, {}, 0);
    }
    m_open = false;
}

bool SftpClient::ensureOpen()
{
    if (isOpen())
        return true;
    if (m_open && !m_dropped) {
        drop(err::ConnectionAborted); // the server hung up while we were idle
        return false;
    }
    return fail(err::FtpDropped);
}

bool SftpClient::isOpen() const
{
    if (!m_open || m_dropped || m_fd < 0)
        return false;
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0)
        return true;
    char byte = 0;
    const ssize_t n = ::recv(m_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR));
}

bool SftpClient::connect(const std::string &server, const std::string &user, const std::string &password,
                         uint32_t context)
{
    close();
    Lock lock(*this);
    m_context = context;
    m_dropped = false;
    m_authMethod.clear();
    m_fingerprint.clear();
    if (holdsLineBreakOrNul(server) || holdsLineBreakOrNul(user) || holdsLineBreakOrNul(password))
        return fail(err::InvalidParameter);
    std::string address = server;
    const size_t scheme = address.find("://");
    if (scheme != std::string::npos)
        address.erase(0, scheme + 3);
    std::string host;
    uint16_t port = 22;
    if (!splitAddress(address, host, port))
        return fail(err::InvalidParameter);

    // The connect timeout bounds the whole way to a logged-in session.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(m_options.connectTimeoutMs);
    Socket socket;
    const uint32_t code = socket.connectToHost(
        host, std::to_string(port), std::max(msLeft(deadline), 1),
        [&](const SocketAddress &to, bool connected) {
            notify(context, connected ? FtpStatus::ConnectedToServer : FtpStatus::ConnectingToServer,
                   to.hostText(), 0);
        });
    if (!socket.isValid())
        return fail(code);
    socket.setNoDelay(true);
    socket.setKeepAlive(true);
    m_fd = ::dup(socket.fd());
    if (m_fd < 0)
        return fail(errorFromErrno(errno));
    ::fcntl(m_fd, F_SETFD, FD_CLOEXEC);

    const bool ok =
        handshake(host, port, deadline) && authenticate(user, password, deadline) && openSftp(deadline);
    if (!ok) {
        const uint32_t e = lastError();
        teardown();
        m_dropped = false;
        return fail(e);
    }
    m_open = true;
    setLastError(err::Success);
    return true;
}

bool SftpClient::handshake(const std::string &host, uint16_t port, Clock::time_point deadline)
{
    m_session = ssh_new();
    if (!m_session)
        return fail(err::SecureChannelError);
    // Only what the account says: no OpenSSH configuration file changes the
    // host, port, user or keys behind the user's back.
    const bool no = false;
    const unsigned int portNumber = port;
    const std::string sshDirectory = sshDirectoryOf(m_options);
    const std::string userFile = sshDirectory + "/known_hosts";
    // The program's own file is the second list of keys libssh reads.
    const std::string ownFile = m_knownHostsFile.empty() ? std::string("/dev/null") : m_knownHostsFile;
    if (ssh_options_set(m_session, SSH_OPTIONS_PROCESS_CONFIG, &no) != SSH_OK
        || ssh_options_set(m_session, SSH_OPTIONS_HOST, host.c_str()) != SSH_OK
        || ssh_options_set(m_session, SSH_OPTIONS_PORT, &portNumber) != SSH_OK
        || ssh_options_set(m_session, SSH_OPTIONS_SSH_DIR, sshDirectory.c_str()) != SSH_OK
        || ssh_options_set(m_session, SSH_OPTIONS_KNOWNHOSTS, userFile.c_str()) != SSH_OK
        || ssh_options_set(m_session, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, ownFile.c_str()) != SSH_OK)
        return fail(err::SecureChannelError);
    // libssh owns a copy of the socket and closes it with the session, once
    // the connection has begun.
    socket_t fd = ::dup(m_fd);
    if (fd < 0)
        return fail(errorFromErrno(errno));
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    if (ssh_options_set(m_session, SSH_OPTIONS_FD, &fd) != SSH_OK) {
        ::close(fd);
        return fail(err::SecureChannelError);
    }
    ssh_set_blocking(m_session, 0);
    notify(m_context, FtpStatus::ReceivingResponse, {}, 0);
    int rc = 0;
    if (!await([&] { return ssh_connect(m_session); }, rc, deadline))
        return false;
    if (rc != SSH_OK) {
        // Closed during the handshake, or not an SSH server at all.
        setLastResponseText(std::string("SSH: ") + ssh_get_error(m_session));
        return fail(err::CannotConnect);
    }
    return checkHostKey(host, port);
}

bool SftpClient::checkHostKey(const std::string &host, uint16_t port)
{
    ssh_key key = nullptr;
    if (ssh_get_server_publickey(m_session, &key) != SSH_OK || !key)
        return fail(err::SecureChannelError);
    const std::string blob = blobOf(key);
    const char *typeName = ssh_key_type_to_char(ssh_key_type(key));
    ssh_key_free(key);
    if (blob.empty() || !typeName)
        return fail(err::SecureChannelError);
    HostKeyInfo info;
    info.site = siteOf(host, port);
    info.type = typeName;
    info.fingerprint = fingerprintOf(blob);
    m_fingerprint = info.fingerprint;

    // The user's known_hosts (hashed names too), then the program's own file.
    const ssh_known_hosts_e state = ssh_session_is_known_server(m_session);
    if (state == SSH_KNOWN_HOSTS_OK)
        return true;
    if (state == SSH_KNOWN_HOSTS_CHANGED) {
        info.changed = true;
        const std::string known =
            knownKeyOf(info.site, info.type, {sshDirectoryOf(m_options) + "/known_hosts", m_knownHostsFile});
        info.knownFingerprint = known.empty() ? std::string("?") : fingerprintOf(known);
        if (m_hostKeyCheck)
            m_hostKeyCheck(info);
        setLastResponseText("SSH: host key of " + info.site + " changed: " + info.fingerprint + " (on record "
                            + info.knownFingerprint + ")");
        return fail(err::SecureCertificateRejected);
    }
    // Unknown, or known only with keys of other types: asked.
    bool trusted = false;
    if (m_hostKeyCheck) {
        trusted = m_hostKeyCheck(info);
    } else if (m_certificateCheck) {
        // Without a question of its own (an extra connection of a run), a key
        // is taken when the certificate check vouches for its fingerprint.
        CertificateInfo certificate;
        certificate.host = host;
        certificate.port = port;
        certificate.fingerprint = info.fingerprint;
        trusted = m_certificateCheck(certificate);
    }
    if (!trusted)
        return fail(err::SecureCertificateRejected);
    if (m_hostKeyCheck && !m_knownHostsFile.empty()) {
        std::string data;
        readWholeFile(m_knownHostsFile, data);
        if (!data.empty() && data.back() != '\n')
            data += '\n';
        data += info.site + ' ' + info.type + ' '
                + base64(reinterpret_cast<const unsigned char *>(blob.data()), blob.size()) + '\n';
        writeFileAtomic(m_knownHostsFile, data, 0600);
    }
    return true;
}

namespace {

// libssh's login calls say "again" in a value of their own.
template <typename F> auto authStep(F &&call)
{
    return [call = std::forward<F>(call)]() mutable {
        const int rc = call();
        return rc == SSH_AUTH_AGAIN ? SSH_AGAIN : rc;
    };
}

} // namespace

bool SftpClient::tryKeyFile(const std::string &path, Clock::time_point deadline)
{
    std::string passphrase;
    if (keyFileEncrypted(path) && (!m_passphrasePrompt || !m_passphrasePrompt(path, passphrase)))
        return false;
    ssh_key key = nullptr;
    const int imported = ssh_pki_import_privkey_file(
        path.c_str(), passphrase.empty() ? nullptr : passphrase.c_str(), nullptr, nullptr, &key);
    std::fill(passphrase.begin(), passphrase.end(), '\0');
    if (imported != SSH_OK || !key)
        return false;
    int rc = 0;
    const bool answered =
        await(authStep([&] { return ssh_userauth_publickey(m_session, nullptr, key); }), rc, deadline);
    ssh_key_free(key);
    return answered && rc == SSH_AUTH_SUCCESS;
}

bool SftpClient::authenticate(const std::string &user, const std::string &password,
                              Clock::time_point deadline)
{
    if (ssh_options_set(m_session, SSH_OPTIONS_USER, user.c_str()) != SSH_OK)
        return fail(err::InvalidParameter);
    int rc = 0;
    if (!await(authStep([&] { return ssh_userauth_none(m_session, nullptr); }), rc, deadline))
        return false;
    if (rc == SSH_AUTH_ERROR) {
        setLastResponseText(std::string("SSH: ") + ssh_get_error(m_session));
        return fail(err::SecureChannelError);
    }
    if (rc == SSH_AUTH_SUCCESS)
        m_authMethod = "none";
    const int offered = ssh_userauth_list(m_session, nullptr);
    std::string methods;
    for (const auto &[bit, name] :
         {std::pair{SSH_AUTH_METHOD_PUBLICKEY, "publickey"}, std::pair{SSH_AUTH_METHOD_PASSWORD, "password"},
          std::pair{SSH_AUTH_METHOD_INTERACTIVE, "keyboard-interactive"}}) {
        if (offered & bit)
            methods += (methods.empty() ? "" : ",") + std::string(name);
    }
    const auto failed = [&] {
        // A broken connection under a login is no wrong password.
        if (ssh_get_status(m_session) & (SSH_CLOSED | SSH_CLOSED_ERROR)) {
            drop(err::ConnectionAborted);
            return true;
        }
        return false;
    };
    bool triedCredentials = false;
    if (m_authMethod.empty() && (offered & SSH_AUTH_METHOD_PUBLICKEY)) {
        // The agent's keys first, as OpenSSH's client does.
        if (const char *socket = std::getenv("SSH_AUTH_SOCK"); socket && *socket) {
            if (!await(authStep([&] { return ssh_userauth_agent(m_session, nullptr); }), rc, deadline))
                return false;
            if (rc == SSH_AUTH_SUCCESS)
                m_authMethod = "agent";
            else if (failed())
                return false;
        }
        const std::string folder = sshDirectoryOf(m_options);
        for (const char *name : {"id_ed25519", "id_ecdsa", "id_rsa"}) {
            if (!m_authMethod.empty())
                break;
            const std::string path = folder + "/" + name;
            struct stat st {};
            if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                continue;
            if (tryKeyFile(path, deadline))
                m_authMethod = "publickey";
            else if (lastError() == err::InternetTimeout || failed())
                return false;
        }
    }
    if (m_authMethod.empty() && (offered & SSH_AUTH_METHOD_PASSWORD) && !password.empty()) {
        triedCredentials = true;
        if (!await(authStep([&] { return ssh_userauth_password(m_session, nullptr, password.c_str()); }), rc,
                   deadline))
            return false;
        if (rc == SSH_AUTH_SUCCESS)
            m_authMethod = "password";
        else if (failed())
            return false;
    }
    if (m_authMethod.empty() && (offered & SSH_AUTH_METHOD_INTERACTIVE) && !password.empty()) {
        triedCredentials = true;
        // Only hidden prompts are a password's; anything else gets an empty answer.
        for (int round = 0; round < 8; ++round) {
            if (!await(authStep([&] { return ssh_userauth_kbdint(m_session, nullptr, nullptr); }), rc,
                       deadline))
                return false;
            if (rc != SSH_AUTH_INFO)
                break;
            const int prompts = ssh_userauth_kbdint_getnprompts(m_session);
            for (int i = 0; i < prompts; ++i) {
                char echo = 0;
                ssh_userauth_kbdint_getprompt(m_session, static_cast<unsigned>(i), &echo);
                ssh_userauth_kbdint_setanswer(m_session, static_cast<unsigned>(i),
                                              echo ? "" : password.c_str());
            }
        }
        if (rc == SSH_AUTH_SUCCESS)
            m_authMethod = "keyboard-interactive";
        else if (failed())
            return false;
    }
    if (m_authMethod.empty()) {
        setLastResponseText("SSH: authentication failed (" + methods + ")");
        return fail(triedCredentials || (offered & SSH_AUTH_METHOD_PUBLICKEY) ? err::IncorrectPassword
                                                                              : err::LoginFailure);
    }
    return true;
}

bool SftpClient::openSftp(Clock::time_point deadline)
{
    m_channel = ssh_channel_new(m_session);
    if (!m_channel)
        return fail(err::SecureChannelError);
    int rc = 0;
    if (!await([&] { return ssh_channel_open_session(m_channel); }, rc, deadline))
        return false;
    if (rc == SSH_OK
        && !await([&] { return ssh_channel_request_subsystem(m_channel, "sftp"); }, rc, deadline))
        return false;
    if (rc != SSH_OK) {
        if (ssh_get_status(m_session) & (SSH_CLOSED | SSH_CLOSED_ERROR)) {
            drop(err::ConnectionAborted);
            return false;
        }
        setLastResponseText("SSH: the server offers no SFTP");
        return fail(err::LoginFailure);
    }
    std::string init;
    putU32(init, 5);
    init += static_cast<char>(FxpInit);
    putU32(init, 3);
    unsigned char type = 0;
    const char *body = nullptr;
    size_t size = 0;
    if (!send(init, deadline) || !nextPacket(type, body, size, deadline, false))
        return false;
    if (type != FxpVersion)
        return protocolError();
    Reader in(body, size);
    in.u32(); // the version
    bool limits = false;
    while (in.ok()) {
        const std::string_view name = in.string();
        const std::string_view value = in.string();
        if (!in.ok())
            break;
        if (name == "posix-rename@openssh.com" && value == "1")
            m_posixRename = true;
        if (name == "limits@openssh.com" && value == "1")
            limits = true;
    }
    if (limits) {
        // The longest read and write the server takes, where it says so.
        Reply reply;
        if (!call(FxpExtended, pathBody("limits@openssh.com"), reply, deadline))
            return false;
        if (reply.type == FxpExtendedReply) {
            Reader r(reply.body.data(), reply.body.size());
            r.u64(); // packet length
            const uint64_t readLength = r.u64();
            const uint64_t writeLength = r.u64();
            if (r.ok() && readLength >= 1024)
                m_readLength = static_cast<uint32_t>(std::min<uint64_t>(readLength, MaxTransferLength));
            if (r.ok() && writeLength >= 1024)
                m_writeLength = static_cast<uint32_t>(std::min<uint64_t>(writeLength, MaxTransferLength));
        }
    }
    // Where the login put us.
    return realPath(".", m_cwd);
}

bool SftpClient::close()
{
    {
        Lock lock(*this);
        if (m_channel && m_open && !m_dropped) {
            // A polite goodbye, without waiting for the server to take it: the
            // end of the channel ends the server's side. (libssh's own
            // disconnect would leave the socket it was given open.)
            ssh_channel_send_eof(m_channel);
            ssh_channel_close(m_channel);
            ssh_blocking_flush(m_session, 0);
        }
        teardown();
        m_dropped = false;
    }
    setLastError(err::Success);
    return true;
}

void SftpClient::keepaliveLoop()
{
    std::unique_lock lock(m_mutex);
    const auto interval = std::chrono::seconds(m_options.keepaliveSeconds);
    while (!m_stopping) {
        m_wake.wait_for(lock, std::chrono::seconds(1));
        if (m_stopping)
            break;
        if (!m_session || !m_open || m_dropped || Clock::now() - m_lastUse.load() < interval)
            continue;
        // A message the server passes over: it keeps routers' state alive and
        // finds a dead connection through TCP; it waits for nothing.
        ssh_send_ignore(m_session, "keepalive");
        m_lastUse = Clock::now();
    }
}

bool SftpClient::send(const char *data, size_t size, Clock::time_point deadline)
{
    size_t sent = 0;
    while (sent < size) {
        if (!m_channel)
            return fail(err::ConnectionAborted);
        const uint32_t piece = static_cast<uint32_t>(std::min<size_t>(size - sent, 1024 * 1024));
        const int n = ssh_channel_write(m_channel, data + sent, piece);
        if (n < 0) {
            drop(err::ConnectionAborted);
            return false;
        }
        sent += static_cast<size_t>(n);
        if (sent < size) {
            // The server's window is full: take in what it sends meanwhile (its
            // window adjustments, replies) and wait for it.
            const long got = receive();
            if (got < 0)
                return false;
            if (got == 0 && !waitSocket(deadline, false))
                return false;
        }
    }
    return true;
}

long SftpClient::receive()
{
    if (!m_channel) {
        setLastError(err::ConnectionAborted);
        return -1;
    }
    constexpr size_t Piece = 256 * 1024;
    if (m_inBegin == m_inEnd)
        m_inBegin = m_inEnd = 0;
    long total = 0;
    for (;;) {
        if (m_in.size() - m_inEnd < Piece) {
            if (m_inBegin > 0) {
                std::memmove(m_in.data(), m_in.data() + m_inBegin, m_inEnd - m_inBegin);
                m_inEnd -= m_inBegin;
                m_inBegin = 0;
            }
            if (m_in.size() - m_inEnd < Piece)
                m_in.resize(m_inEnd + 2 * Piece);
        }
        const int n = ssh_channel_read_nonblocking(m_channel, m_in.data() + m_inEnd, Piece, 0);
        if (n > 0) {
            m_inEnd += static_cast<size_t>(n);
            total += n;
            if (total >= static_cast<long>(4 * Piece))
                return total; // enough to work on; the rest is taken next time
            continue;
        }
        if (n < 0 || ssh_channel_is_eof(m_channel) || ssh_channel_is_closed(m_channel)) {
            // The server ended the channel or the connection failed.
            drop(err::ConnectionAborted);
            return -1;
        }
        return total;
    }
}

bool SftpClient::nextPacket(unsigned char &type, const char *&body, size_t &size, Clock::time_point deadline,
                            bool cancellable)
{
    for (;;) {
        const size_t held = m_inEnd - m_inBegin;
        if (held >= 4) {
            const uint32_t length = u32At(m_in.data() + m_inBegin);
            if (length == 0 || length > MaxPacket)
                return protocolError();
            if (held >= 4 + size_t{length}) {
                type = static_cast<unsigned char>(m_in[m_inBegin + 4]);
                body = m_in.data() + m_inBegin + 5;
                size = length - 1;
                m_inBegin += 4 + size_t{length};
                return true;
            }
        }
        const long got = receive();
        if (got < 0)
            return false;
        if (got == 0 && !waitSocket(deadline, cancellable))
            return false;
    }
}

bool SftpClient::call(unsigned char type, const std::string &body, Reply &reply, Clock::time_point deadline,
                      bool cancellable)
{
    const uint32_t id = nextId();
    if (!send(requestPacket(type, id, body), deadline))
        return false;
    for (;;) {
        unsigned char replyType = 0;
        const char *data = nullptr;
        size_t size = 0;
        if (!nextPacket(replyType, data, size, deadline, cancellable))
            return false;
        if (size < 4)
            return protocolError();
        const uint32_t replyId = u32At(data);
        if (replyId == id) {
            reply.type = replyType;
            reply.body.assign(data + 4, size - 4);
            return true;
        }
        // A reply to a request of a transfer cut short; newer ones are a broken server.
        if (replyId > id)
            return protocolError();
    }
}

bool SftpClient::protocolError()
{
    // The server broke the protocol: nothing more on this connection can be trusted.
    drop(err::ConnectionAborted);
    return false;
}

bool SftpClient::failStatus(uint32_t status, const std::string &what)
{
    m_lastReply = statusText(status) + " " + what;
    setLastResponseText(m_lastReply);
    return fail(err::InternetExtendedError);
}

bool SftpClient::expectStatus(const Reply &reply, const std::string &what)
{
    if (reply.type != FxpStatus || reply.body.size() < 4)
        return protocolError();
    const uint32_t status = u32At(reply.body.data());
    if (status != FxOk)
        return failStatus(status, what);
    setLastError(err::Success);
    return true;
}

bool SftpClient::expectHandle(const Reply &reply, std::string &handle, const std::string &what)
{
    if (reply.type == FxpStatus)
        return expectStatus(reply, what) && protocolError(); // an OK status is no handle
    Reader in(reply.body.data(), reply.body.size());
    handle = std::string(in.string());
    if (reply.type != FxpHandle || !in.ok() || handle.empty())
        return protocolError();
    return true;
}

void SftpClient::closeHandle(const std::string &handle)
{
    // Left to the server when the connection is gone; the caller's error stays.
    if (!m_channel || m_dropped)
        return;
    const uint32_t code = lastError();
    Reply reply;
    call(FxpClose, pathBody(handle), reply, requestDeadline());
    setLastError(code);
}

bool SftpClient::realPath(const std::string &path, std::string &resolved)
{
    Reply reply;
    if (!call(FxpRealpath, pathBody(path), reply, requestDeadline()))
        return false;
    if (reply.type == FxpStatus)
        return expectStatus(reply, path) && protocolError();
    Reader in(reply.body.data(), reply.body.size());
    const uint32_t count = in.u32();
    const std::string_view name = in.string();
    if (reply.type != FxpName || !in.ok() || count < 1 || name.empty())
        return protocolError();
    resolved = std::string(name);
    return true;
}

bool SftpClient::statPath(const std::string &path, bool follow, Attributes &attributes,
                          const std::string &what)
{
    Reply reply;
    if (!call(follow ? FxpStat : FxpLstat, pathBody(path), reply, requestDeadline()))
        return false;
    if (reply.type == FxpStatus)
        return expectStatus(reply, what) && protocolError();
    Reader in(reply.body.data(), reply.body.size());
    if (reply.type != FxpAttrs || !attributes.read(in))
        return protocolError();
    return true;
}

bool SftpClient::simpleRequest(unsigned char type, const std::string &body, const std::string &what)
{
    Reply reply;
    return call(type, body, reply, requestDeadline()) && expectStatus(reply, what);
}

std::string SftpClient::absolute(const std::string &path) const
{
    if (!path.empty() && path[0] == '/')
        return path;
    if (path.empty() || path == ".")
        return m_cwd;
    return (m_cwd == "/" ? std::string() : m_cwd) + "/" + path;
}

bool SftpClient::setCurrentDirectory(const std::string &dir)
{
    Lock lock(*this);
    if (!ensureOpen())
        return false;
    if (holdsLineBreakOrNul(dir) || dir.empty())
        return fail(err::InvalidParameter);
    std::string resolved;
    Attributes attributes;
    if (!realPath(absolute(dir), resolved) || !statPath(resolved, true, attributes, dir))
        return false;
    if (!attributes.isDirectory()) {
        m_lastReply = "SFTP: Not a directory " + dir;
        setLastResponseText(m_lastReply);
        return fail(err::InternetExtendedError);
    }
    m_cwd = resolved;
    setLastError(err::Success);
    return true;
}

bool SftpClient::getCurrentDirectory(std::string &dir)
{
    Lock lock(*this);
    if (!ensureOpen())
        return false;
    dir = m_cwd;
    setLastError(err::Success);
    return true;
}

// The shape of the one-path requests: checked, made absolute, sent, answered.
template <typename Body> bool SftpClient::pathRequest(const std::string &name, unsigned char type, Body body)
{
    Lock lock(*this);
    if (!ensureOpen())
        return false;
    if (holdsLineBreakOrNul(name) || name.empty())
        return fail(err::InvalidParameter);
    return simpleRequest(type, body(absolute(name)), name);
}

bool SftpClient::createDirectory(const std::string &dir)
{
    return pathRequest(dir, FxpMkdir, [](const std::string &path) {
        std::string body = pathBody(path);
        Attributes attributes;
        attributes.flags = AttrPermissions;
        attributes.permissions = 0755;
        attributes.write(body);
        return body;
    });
}

bool SftpClient::removeDirectory(const std::string &dir)
{
    return pathRequest(dir, FxpRmdir, pathBody);
}

bool SftpClient::deleteFile(const std::string &name)
{
    return pathRequest(name, FxpRemove, pathBody);
}

bool SftpClient::setFileTime(const std::string &name, int64_t unixSeconds)
{
    return pathRequest(name, FxpSetstat, [unixSeconds](const std::string &path) {
        std::string body = pathBody(path);
        Attributes attributes;
        attributes.flags = AttrTimes;
        attributes.atime = attributes.mtime = static_cast<uint32_t>(unixSeconds);
        attributes.write(body);
        return body;
    });
}

bool SftpClient::renameFile(const std::string &from, const std::string &to)
{
    Lock lock(*this);
    return rename(from, to);
}

bool SftpClient::rename(const std::string &from, const std::string &to)
{
    if (!ensureOpen())
        return false;
    if (holdsLineBreakOrNul(from) || holdsLineBreakOrNul(to) || from.empty() || to.empty())
        return fail(err::InvalidParameter);
    std::string body = pathBody(absolute(from));
    putString(body, absolute(to));
    return simpleRequest(FxpRename, body, from);
}

bool SftpClient::replaceFile(const std::string &from, const std::string &to)
{
    Lock lock(*this);
    if (!m_posixRename)
        return rename(from, to);
    if (!ensureOpen())
        return false;
    if (holdsLineBreakOrNul(from) || holdsLineBreakOrNul(to) || from.empty() || to.empty())
        return fail(err::InvalidParameter);
    std::string body = pathBody("posix-rename@openssh.com");
    putString(body, absolute(from));
    putString(body, absolute(to));
    return simpleRequest(FxpExtended, body, from);
}

bool SftpClient::find(const std::string &pattern, std::vector<FindRecord> &out)
{
    Lock lock(*this);
    out.clear();
    m_skippedNames = 0;
    if (!ensureOpen())
        return false;
    if (holdsLineBreakOrNul(pattern))
        return fail(err::InvalidParameter);
    const size_t slash = pattern.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : pattern.substr(0, slash);
    if (slash == 0)
        folder = "/";
    std::string namePattern = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    if (namePattern.empty())
        namePattern = "*.*";
    const bool exactName = !hasWildcards(namePattern);
    const std::string path = absolute(folder);

    Reply reply;
    std::string handle;
    if (!call(FxpOpendir, pathBody(path), reply, requestDeadline()) || !expectHandle(reply, handle, folder))
        return false;

    std::vector<FindRecord> links; // entries whose kind is their target's
    uint64_t bytes = 0;
    size_t entries = 0;
    bool ok = true;
    bool more = true;
    while (ok && more) {
        if (!call(FxpReaddir, pathBody(handle), reply, requestDeadline()))
            return false;
        if (reply.type == FxpStatus) {
            if (reply.body.size() >= 4 && u32At(reply.body.data()) == FxEof)
                break;
            ok = expectStatus(reply, folder) && protocolError();
            break;
        }
        if (reply.type != FxpName)
            return protocolError();
        Reader in(reply.body.data(), reply.body.size());
        for (uint32_t count = in.u32(); count > 0; --count) {
            FindRecord record;
            record.name = std::string(in.string());
            in.string(); // the long form, as ls shows it
            Attributes attributes;
            if (!attributes.read(in))
                return protocolError();
            bytes += record.name.size();
            if (++entries > m_options.maxListEntries || bytes > m_options.maxListBytes) {
                ok = fail(err::ListingTooLarge);
                break;
            }
            if (isDotName(record.name))
                continue;
            if (isHostileName(record.name)) {
                ++m_skippedNames;
                continue;
            }
            if (!(exactName ? record.name == namePattern : wildcardMatch(record.name, namePattern, false)))
                continue;
            if (attributes.flags & AttrSize)
                record.size = attributes.size;
            if (attributes.flags & AttrTimes)
                record.lastWriteTime = ticksFromUnix(static_cast<int64_t>(attributes.mtime));
            record.attributes = attributes.isDirectory() ? AttrDirectory : AttrNormal;
            if (attributes.isLink())
                links.push_back(std::move(record));
            else
                out.push_back(std::move(record));
        }
    }
    closeHandle(handle);
    if (!ok)
        return false;
    // A link is shown as what it leads to; a dangling one as a file.
    for (FindRecord &record : links) {
        Attributes attributes;
        const std::string target = (path == "/" ? std::string() : path) + "/" + record.name;
        if (statPath(target, true, attributes, record.name)) {
            // A link to a folder is marked as a link, so that a delete removes
            // the link and never walks what it leads to; one to a file is a file.
            if (attributes.isDirectory()) {
                record.attributes = AttrDirectory;
                record.symlink = true;
            }
            if (attributes.flags & AttrSize)
                record.size = attributes.size;
            if (attributes.flags & AttrTimes)
                record.lastWriteTime = ticksFromUnix(static_cast<int64_t>(attributes.mtime));
        } else if (lastError() != err::InternetExtendedError) {
            return false;
        }
        out.push_back(std::move(record));
    }
    if (out.empty())
        return fail(err::NoMoreFiles);
    setLastError(err::Success);
    return true;
}

namespace {

// Requests kept in flight for pieces of this length: about 8 MiB ahead, never
// fewer than 16 nor more than the window of pieces OpenSSH's client keeps.
size_t mostInFlight(uint32_t length)
{
    return std::clamp<size_t>((8u << 20) / std::max<uint32_t>(length, 1), 16, InFlight);
}

// The bytes between two progress reports of a transfer.
constexpr uint64_t ReportEvery = 1024 * 1024;

// The fixed part of a write request before its data: length, type, id, the
// handle as a string, the offset and the data's length.
void writeHeader(char *at, uint32_t id, const std::string &handle, uint64_t offset, uint32_t size)
{
    std::string header;
    putU32(header, static_cast<uint32_t>(1 + 4 + 4 + handle.size() + 8 + 4 + size));
    header += static_cast<char>(FxpWrite);
    putU32(header, id);
    putString(header, handle);
    putU64(header, offset);
    putU32(header, size);
    std::memcpy(at, header.data(), header.size());
}

} // namespace

bool SftpClient::putFile(const std::string &localPath, const std::string &remoteName, TransferType,
                         uint32_t context, const PutOptions &options)
{
    Lock lock(*this);
    m_transferred = options.offset;
    if (!ensureOpen())
        return false;
    if (holdsLineBreakOrNul(localPath) || holdsLineBreakOrNul(remoteName) || remoteName.empty())
        return fail(err::InvalidParameter);
    const int fd = openRegularFile(localPath);
    if (fd < 0)
        return false;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (options.offset > 0 && ::lseek(fd, static_cast<off_t>(options.offset), SEEK_SET) < 0)
        return fail(setLastErrorFromErrno(errno));
    // Continued: written from the offset on (or appended), nothing cut away.
    const uint32_t flags = FxfWrite | FxfCreat
                           | (options.append       ? FxfAppend
                              : options.offset > 0 ? 0
                                                   : FxfTrunc);
    std::string body = pathBody(absolute(remoteName));
    putU32(body, flags);
    Attributes mode;
    mode.flags = AttrPermissions;
    mode.permissions = 0644;
    mode.write(body);
    Reply reply;
    std::string handle;
    if (!call(FxpOpen, body, reply, requestDeadline()) || !expectHandle(reply, handle, remoteName))
        return false;

    SftpPieces pending;
    const uint32_t length = m_writeLength;
    const size_t most = mostInFlight(length);
    const size_t headerSize = 4 + 1 + 4 + 4 + handle.size() + 8 + 4;
    uint64_t offset = options.offset; // where the next write goes
    uint64_t acknowledged = options.offset;
    uint64_t reported = options.offset;
    uint32_t failure = 0;     // an error of our own side: reading the file, a Cancel
    uint32_t serverError = 0; // the status a write was refused with
    bool fileEnded = false;
    std::string batch;
    // Only acknowledged bytes restart the data timeout.
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(m_options.dataTimeoutMs);
    for (;;) {
        batch.clear();
        if (!failure && !serverError && !fileEnded && pending.waiting() <= most - most / 4) {
            while (pending.waiting() < most) {
                const size_t at = batch.size();
                batch.resize(at + headerSize + length);
                ssize_t n = 0;
                do {
                    n = ::read(fd, batch.data() + at + headerSize, length);
                } while (n < 0 && errno == EINTR);
                if (n <= 0) {
                    batch.resize(at);
                    if (n < 0)
                        failure = setLastErrorFromErrno(errno);
                    fileEnded = true;
                    break;
                }
                const uint32_t id = nextId();
                writeHeader(batch.data() + at, id, handle, offset, static_cast<uint32_t>(n));
                batch.resize(at + headerSize + static_cast<size_t>(n));
                pending.asked({id, offset, static_cast<uint32_t>(n)});
                offset += static_cast<uint64_t>(n);
            }
        }
        if (!batch.empty() && !send(batch, deadline))
            return false;
        // A refused write or a Cancel leaves the answers still to come to the
        // next request, which passes over them.
        if (pending.empty() || failure || serverError)
            break;
        unsigned char type = 0;
        const char *data = nullptr;
        size_t size = 0;
        if (!nextPacket(type, data, size, deadline, false))
            return false;
        if (size < 8 || type != FxpStatus)
            return protocolError();
        SftpPieces::Piece piece;
        const SftpPieces::Match match = pending.take(u32At(data), piece);
        if (match == SftpPieces::Match::Stale)
            continue; // an answer to a request given up on earlier
        if (match == SftpPieces::Match::Unknown)
            return protocolError();
        const uint32_t status = u32At(data + 4);
        if (status != FxOk) {
            serverError = status;
            continue;
        }
        acknowledged += piece.length;
        m_transferred = acknowledged;
        deadline = Clock::now() + std::chrono::milliseconds(m_options.dataTimeoutMs);
        if (acknowledged - reported >= ReportEvery || pending.empty()) {
            reported = acknowledged;
            notify(context, FtpStatus::RequestSent, {}, acknowledged);
        }
        if (options.cancellable && m_cancel && m_cancel->load())
            failure = err::OperationCancelled;
    }
    if (failure) {
        closeHandle(handle);
        return fail(failure);
    }
    if (serverError) {
        closeHandle(handle);
        return failStatus(serverError, remoteName);
    }
    // The close reports a write the server could not finish.
    if (!simpleRequest(FxpClose, pathBody(handle), remoteName))
        return false;
    if (acknowledged == options.offset)
        notify(context, FtpStatus::RequestSent, {}, acknowledged);
    setLastError(err::Success);
    return true;
}

bool SftpClient::download(const std::string &handle, int fd, uint64_t offset, uint32_t context,
                          uint64_t &written, uint64_t &contiguous, const std::string &what)
{
    SftpPieces pending(offset);
    const uint32_t length = m_readLength;
    const size_t most = mostInFlight(length);
    uint64_t next = offset;
    uint64_t reported = offset;
    bool ended = false;
    std::string batch;
    const auto ask = [&](uint64_t at, uint32_t n) {
        const uint32_t id = nextId();
        std::string body = pathBody(handle);
        putU64(body, at);
        putU32(body, n);
        batch += requestPacket(FxpRead, id, body);
        pending.asked({id, at, n});
    };
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(m_options.dataTimeoutMs);
    for (;;) {
        if (!ended && pending.waiting() <= most - most / 4) {
            while (pending.waiting() < most) {
                ask(next, length);
                next += length;
            }
        }
        if (!batch.empty()) {
            if (!send(batch, deadline))
                return false;
            batch.clear();
        }
        if (pending.empty())
            break;
        unsigned char type = 0;
        const char *data = nullptr;
        size_t size = 0;
        if (!nextPacket(type, data, size, deadline, true))
            return false;
        if (size < 4)
            return protocolError();
        SftpPieces::Piece piece;
        const SftpPieces::Match match = pending.take(u32At(data), piece);
        if (match == SftpPieces::Match::Stale)
            continue; // an answer to a request given up on earlier
        if (match == SftpPieces::Match::Unknown)
            return protocolError();
        if (type == FxpStatus) {
            if (size < 8)
                return protocolError();
            const uint32_t status = u32At(data + 4);
            if (status != FxEof)
                return failStatus(status, what);
            ended = true; // the file ends at or before this piece
            continue;
        }
        Reader in(data + 4, size - 4);
        const std::string_view bytes = in.string();
        if (type != FxpData || !in.ok() || bytes.size() > piece.length)
            return protocolError();
        if (bytes.empty()) {
            ended = true;
            continue;
        }
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                                       static_cast<off_t>(piece.offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return fail(setLastErrorFromErrno(n < 0 ? errno : ENOSPC));
            done += static_cast<size_t>(n);
        }
        written += bytes.size();
        pending.arrived(piece, bytes.size());
        contiguous = pending.contiguous();
        const uint64_t end = piece.offset + bytes.size();
        // A short read: the rest is asked for again (past the end of the file it is answered with EOF).
        if (bytes.size() < piece.length)
            ask(end, piece.length - static_cast<uint32_t>(bytes.size()));
        m_transferred = written;
        deadline = Clock::now() + std::chrono::milliseconds(m_options.dataTimeoutMs);
        if (written - reported >= ReportEvery) {
            reported = written;
            notify(context, FtpStatus::ResponseReceived, {}, written);
        }
        if (m_cancel && m_cancel->load())
            return fail(err::OperationCancelled);
    }
    if (reported != written)
        notify(context, FtpStatus::ResponseReceived, {}, written);
    return true;
}

bool SftpClient::getFile(const std::string &remoteName, const std::string &localPath, TransferType,
                         uint32_t context, const GetOptions &options)
{
    Lock lock(*this);
    const int64_t expectedSize = options.expectedSize;
    m_transferred = options.offset;
    if (!ensureOpen())
        return false;
    if (holdsLineBreakOrNul(remoteName) || holdsLineBreakOrNul(localPath) || remoteName.empty()
        || localPath.empty() || localPath.back() == '/')
        return fail(err::InvalidParameter);
    const size_t slash = localPath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : localPath.substr(0, slash);
    m_cancelGrace = {};
    std::string body = pathBody(absolute(remoteName));
    putU32(body, FxfRead);
    putU32(body, 0); // no attributes
    Reply reply;
    std::string handle;
    if (!call(FxpOpen, body, reply, requestDeadline(), true) || !expectHandle(reply, handle, remoteName))
        return false;
    // The handle is closed on every way out (a dropped connection leaves it to the server).
    struct HandleCloser {
        SftpClient &client;
        const std::string &handle;
        ~HandleCloser() { client.closeHandle(handle); }
    } handleCloser{*this, handle};
    if (!call(FxpFstat, pathBody(handle), reply, requestDeadline(), true))
        return false;
    int64_t remoteSize = -1;
    if (reply.type == FxpAttrs) {
        Reader in(reply.body.data(), reply.body.size());
        Attributes attributes;
        if (attributes.read(in) && (attributes.flags & AttrSize))
            remoteSize = static_cast<int64_t>(attributes.size);
    }

    std::string tempPath = options.partialPath;
    int fd = -1;
    if (tempPath.empty()) {
        removeStaleDownloadTemporaries(folder);
        fd = createDownloadTemporary(folder, tempPath);
    } else {
        // A continued download: the partial file up to the offset, the rest fetched again.
        fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0 && ::ftruncate(fd, static_cast<off_t>(options.offset)) != 0) {
            setLastErrorFromErrno(errno);
            ::close(fd);
            return false;
        }
    }
    if (fd < 0) {
        if (!options.partialPath.empty())
            setLastErrorFromErrno(errno);
        return false;
    }
    // A partial file is kept when the connection failed, for the next try.
    bool done = false;
    struct PartialKeeper {
        bool partial;
        bool &done;
        ~PartialKeeper()
        {
            if (partial && !done && isConnectionLoss(lastError(), lastResponseText()))
                done = true;
        }
    };
    struct TempRemover {
        int fd;
        const std::string &path;
        bool &keep;
        ~TempRemover()
        {
            if (fd >= 0)
                ::close(fd);
            if (!keep)
                ::unlink(path.c_str());
        }
    } remover{fd, tempPath, done};
    const PartialKeeper keeper{!options.partialPath.empty(), done};
    struct stat old {};
    ::fchmod(fd, ::stat(localPath.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? old.st_mode & 07777 : 0644);

    uint64_t written = options.offset;
    uint64_t contiguous = options.offset;
    if (!download(handle, fd, options.offset, context, written, contiguous, remoteName)) {
        // What a later try continues from: the bytes that arrived without a gap.
        const uint32_t code = lastError();
        if (::ftruncate(fd, static_cast<off_t>(contiguous)) != 0)
            ::unlink(tempPath.c_str());
        setLastError(code);
        return false;
    }
    // A file that changed size while it was read, or a stream cut short.
    const bool sizeKnown = remoteSize >= 0 || expectedSize >= 0;
    if (sizeKnown && written != static_cast<uint64_t>(remoteSize)
        && written != static_cast<uint64_t>(expectedSize))
        return fail(err::TransferIncomplete);
    if (::fsync(fd) != 0 || ::close(std::exchange(remover.fd, -1)) != 0) {
        setLastErrorFromErrno(errno);
        return false;
    }
    if (::rename(tempPath.c_str(), localPath.c_str()) != 0) {
        setLastErrorFromErrno(errno);
        return false;
    }
    done = true;
    if (written == 0)
        notify(context, FtpStatus::ResponseReceived, {}, 0);
    setLastError(err::Success);
    return true;
}

bool SftpClient::statNamed(const std::string &name, Attributes &attributes)
{
    Lock lock(*this);
    if (!ensureOpen() || !statPath(absolute(name), true, attributes, name))
        return false;
    setLastError(err::Success);
    return true;
}

bool SftpClient::fileSize(const std::string &name, uint64_t &size)
{
    Attributes attributes;
    if (!statNamed(name, attributes))
        return false;
    size = attributes.size;
    return true;
}

bool SftpClient::fileTime(const std::string &name, int64_t &unixSeconds)
{
    Attributes attributes;
    if (!statNamed(name, attributes))
        return false;
    unixSeconds = static_cast<int64_t>(attributes.mtime);
    return true;
}

} // namespace platform
