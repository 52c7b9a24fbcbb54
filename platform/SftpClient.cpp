// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SftpClient.h"

#include "platform/FtpListParser.h"
#include "platform/LastError.h"
#include "platform/LocalFiles.h"
#include "platform/Socket.h"
#include "platform/Wildcard.h"

#include <libssh2.h>
#include <libssh2_sftp.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// The largest piece handed to libssh2 at once: it splits it into requests of
// about 30 KB and keeps them all in flight (about 35 for a write). A read asks
// ahead for four times the buffer it is given, so reads get the larger one:
// 8 MiB ahead, what a loopback or fast link needs to stay busy.
constexpr size_t WriteBuffer = 1024 * 1024;
constexpr size_t TransferBuffer = 2 * 1024 * 1024;
// How often a wait looks at the cancel flag.
constexpr int CancelPollMs = 100;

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

struct KeyType {
    int hostkeyType;
    int knownhostBit;
    const char *name;
};

constexpr KeyType KeyTypes[] = {
    {LIBSSH2_HOSTKEY_TYPE_RSA, LIBSSH2_KNOWNHOST_KEY_SSHRSA, "ssh-rsa"},
    {LIBSSH2_HOSTKEY_TYPE_DSS, LIBSSH2_KNOWNHOST_KEY_SSHDSS, "ssh-dss"},
    {LIBSSH2_HOSTKEY_TYPE_ECDSA_256, LIBSSH2_KNOWNHOST_KEY_ECDSA_256, "ecdsa-sha2-nistp256"},
    {LIBSSH2_HOSTKEY_TYPE_ECDSA_384, LIBSSH2_KNOWNHOST_KEY_ECDSA_384, "ecdsa-sha2-nistp384"},
    {LIBSSH2_HOSTKEY_TYPE_ECDSA_521, LIBSSH2_KNOWNHOST_KEY_ECDSA_521, "ecdsa-sha2-nistp521"},
    {LIBSSH2_HOSTKEY_TYPE_ED25519, LIBSSH2_KNOWNHOST_KEY_ED25519, "ssh-ed25519"},
};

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

std::string statusText(unsigned long status)
{
    switch (status) {
    case LIBSSH2_FX_NO_SUCH_FILE:
    case LIBSSH2_FX_NO_SUCH_PATH:
        return "SFTP: No such file or directory (" + std::to_string(status) + ")";
    case LIBSSH2_FX_PERMISSION_DENIED:
        return "SFTP: Permission denied (3)";
    case LIBSSH2_FX_FILE_ALREADY_EXISTS:
        return "SFTP: File already exists (11)";
    case LIBSSH2_FX_DIR_NOT_EMPTY:
        return "SFTP: Directory not empty (18)";
    case LIBSSH2_FX_OP_UNSUPPORTED:
        return "SFTP: Operation unsupported (8)";
    case LIBSSH2_FX_NO_SPACE_ON_FILESYSTEM:
    case LIBSSH2_FX_QUOTA_EXCEEDED:
        return "SFTP: No space left (" + std::to_string(status) + ")";
    default:
        return "SFTP: Failure (" + std::to_string(status) + ")";
    }
}

LIBSSH2_USERAUTH_KBDINT_RESPONSE_FUNC(answerPrompts)
{
    (void)name;
    (void)name_len;
    (void)instruction;
    (void)instruction_len;
    const std::string &password = *static_cast<const std::string *>(*abstract);
    for (int i = 0; i < num_prompts; ++i) {
        // Only hidden prompts are a password's; anything else gets an empty answer.
        const std::string answer = prompts[i].echo ? std::string() : password;
        responses[i].text = static_cast<char *>(std::malloc(answer.size() + 1));
        if (!responses[i].text) {
            responses[i].length = 0;
            continue;
        }
        std::memcpy(responses[i].text, answer.c_str(), answer.size() + 1);
        responses[i].length = static_cast<unsigned int>(answer.size());
    }
}

void initLibrary()
{
    static const int initialised = libssh2_init(0);
    (void)initialised;
}

} // namespace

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
    m_buffer.resize(TransferBuffer);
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
    const int directions = libssh2_session_block_directions(m_session);
    pollfd p{m_fd, 0, 0};
    if (directions & LIBSSH2_SESSION_BLOCK_INBOUND)
        p.events |= POLLIN;
    if (directions & LIBSSH2_SESSION_BLOCK_OUTBOUND)
        p.events |= POLLOUT;
    if (p.events == 0)
        p.events = POLLIN;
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
            return true; // ready, or an error libssh2 will report
    }
}

template <typename F>
bool SftpClient::await(F &&call, long &result, Clock::time_point deadline, bool cancellable)
{
    for (;;) {
        result = static_cast<long>(call());
        if (result != LIBSSH2_ERROR_EAGAIN)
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
    // libssh2's goodbyes fail at once instead of asking to wait, and it frees all.
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_RDWR);
    if (m_sftp) {
        // No goodbye on a connection being dropped: nothing more may wait on it.
        libssh2_sftp_shutdown(m_sftp);
        m_sftp = nullptr;
    }
    // The extension channel is freed with the session.
    m_extensions = nullptr;
    m_extensionsAsked = false;
    m_posixRename = false;
    if (m_session) {
        libssh2_session_free(m_session);
        m_session = nullptr;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
        notify(m_context, FtpStatus::ConnectionClosed, {}, 0);
    }
    m_open = false;
}

bool SftpClient::failCall(long rc, const char *what)
{
    if (rc == LIBSSH2_ERROR_SFTP_PROTOCOL && m_sftp) {
        const unsigned long status = libssh2_sftp_last_error(m_sftp);
        m_lastReply = statusText(status) + " " + what;
        setLastResponseText(m_lastReply);
        return fail(err::InternetExtendedError);
    }
    // Anything else is the SSH connection failing under the request.
    drop(err::ConnectionAborted);
    return false;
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
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo *list = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
    if (rc != 0)
        return fail(rc == EAI_SYSTEM ? errorFromErrno(errno) : err::NameNotResolved);
    Socket socket;
    uint32_t code = err::CannotConnect;
    for (const addrinfo *ai = list; ai; ai = ai->ai_next) {
        if (ai->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        SocketAddress to;
        std::memcpy(&to.storage, ai->ai_addr, ai->ai_addrlen);
        to.length = ai->ai_addrlen;
        notify(context, FtpStatus::ConnectingToServer, to.hostText(), 0);
        code = socket.connectTo(to, nullptr, std::max(msLeft(deadline), 1));
        if (code == err::Success) {
            notify(context, FtpStatus::ConnectedToServer, to.hostText(), 0);
            break;
        }
    }
    ::freeaddrinfo(list);
    if (!socket.isValid())
        return fail(code);
    socket.setNoDelay(true);
    socket.setKeepAlive(true);
    m_fd = ::dup(socket.fd());
    if (m_fd < 0)
        return fail(errorFromErrno(errno));
    ::fcntl(m_fd, F_SETFD, FD_CLOEXEC);

    const bool ok = handshake(host, port, deadline) && authenticate(user, password, deadline);
    m_password.clear();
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
    m_session = libssh2_session_init_ex(nullptr, nullptr, nullptr, &m_password);
    if (!m_session)
        return fail(err::SecureChannelError);
    libssh2_session_set_blocking(m_session, 0);
    if (m_options.keepaliveSeconds > 0)
        libssh2_keepalive_config(m_session, 1, static_cast<unsigned>(m_options.keepaliveSeconds));
    notify(m_context, FtpStatus::ReceivingResponse, {}, 0);
    long rc = 0;
    if (!await([&] { return libssh2_session_handshake(m_session, m_fd); }, rc, deadline))
        return false;
    if (rc != 0) {
        // Closed during the handshake, or not an SSH server at all.
        char *message = nullptr;
        libssh2_session_last_error(m_session, &message, nullptr, 0);
        setLastResponseText(std::string("SSH: ") + (message ? message : "handshake failed"));
        return fail(err::CannotConnect);
    }
    return checkHostKey(host, port);
}

bool SftpClient::checkHostKey(const std::string &host, uint16_t port)
{
    size_t length = 0;
    int type = 0;
    const char *key = libssh2_session_hostkey(m_session, &length, &type);
    if (!key)
        return fail(err::SecureChannelError);
    const std::string blob(key, length);
    const KeyType *keyType = nullptr;
    for (const KeyType &t : KeyTypes) {
        if (t.hostkeyType == type)
            keyType = &t;
    }
    if (!keyType)
        return fail(err::SecureChannelError);
    HostKeyInfo info;
    info.site = siteOf(host, port);
    info.type = keyType->name;
    info.fingerprint = fingerprintOf(blob);
    m_fingerprint = info.fingerprint;

    LIBSSH2_KNOWNHOSTS *hosts = libssh2_knownhost_init(m_session);
    if (!hosts)
        return fail(err::SecureChannelError);
    const std::string userFile = sshDirectoryOf(m_options) + "/known_hosts";
    libssh2_knownhost_readfile(hosts, userFile.c_str(), LIBSSH2_KNOWNHOST_FILE_OPENSSH);
    if (!m_knownHostsFile.empty())
        libssh2_knownhost_readfile(hosts, m_knownHostsFile.c_str(), LIBSSH2_KNOWNHOST_FILE_OPENSSH);
    libssh2_knownhost *entry = nullptr;
    const int check = libssh2_knownhost_checkp(
        hosts, host.c_str(), port, key, length,
        LIBSSH2_KNOWNHOST_TYPE_PLAIN | LIBSSH2_KNOWNHOST_KEYENC_RAW | keyType->knownhostBit, &entry);
    std::string knownBlob;
    if (check == LIBSSH2_KNOWNHOST_CHECK_MISMATCH && entry && entry->key)
        unbase64(entry->key, knownBlob);
    libssh2_knownhost_free(hosts);

    if (check == LIBSSH2_KNOWNHOST_CHECK_MATCH)
        return true;
    if (check == LIBSSH2_KNOWNHOST_CHECK_MISMATCH) {
        info.changed = true;
        info.knownFingerprint = knownBlob.empty() ? std::string("?") : fingerprintOf(knownBlob);
        if (m_hostKeyCheck)
            m_hostKeyCheck(info);
        setLastResponseText("SSH: host key of " + info.site + " changed: " + info.fingerprint + " (on record "
                            + info.knownFingerprint + ")");
        return fail(err::SecureCertificateRejected);
    }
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
                + base64(reinterpret_cast<const unsigned char *>(key), length) + '\n';
        writeFileAtomic(m_knownHostsFile, data, 0600);
    }
    return true;
}

bool SftpClient::tryKeyFile(const std::string &user, const std::string &path, Clock::time_point deadline,
                            bool &declined)
{
    std::string passphrase;
    if (keyFileEncrypted(path)) {
        if (!m_passphrasePrompt || !m_passphrasePrompt(path, passphrase)) {
            declined = true;
            return false;
        }
    }
    long rc = 0;
    if (!await(
            [&] {
                return libssh2_userauth_publickey_fromfile_ex(m_session, user.c_str(),
                                                              static_cast<unsigned>(user.size()), nullptr,
                                                              path.c_str(), passphrase.c_str());
            },
            rc, deadline))
        return false;
    std::fill(passphrase.begin(), passphrase.end(), '\0');
    return rc == 0;
}

bool SftpClient::authenticate(const std::string &user, const std::string &password,
                              Clock::time_point deadline)
{
    long rc = 0;
    const char *list = nullptr;
    if (!await(
            [&] {
                list = libssh2_userauth_list(m_session, user.c_str(), static_cast<unsigned>(user.size()));
                return list || libssh2_userauth_authenticated(m_session)
                           ? 0
                           : libssh2_session_last_errno(m_session);
            },
            rc, deadline))
        return false;
    if (libssh2_userauth_authenticated(m_session)) {
        m_authMethod = "none";
    } else if (!list) {
        return fail(err::SecureChannelError);
    }
    const std::string methods = list ? list : "";
    const auto offers = [&](const char *method) {
        size_t pos = 0;
        const std::string name = method;
        while (pos <= methods.size()) {
            const size_t comma = std::min(methods.find(',', pos), methods.size());
            if (methods.compare(pos, comma - pos, name) == 0)
                return true;
            pos = comma + 1;
        }
        return false;
    };
    bool triedCredentials = false;
    if (m_authMethod.empty() && offers("publickey")) {
        // The agent's keys first, as OpenSSH's client does.
        if (const char *socket = std::getenv("SSH_AUTH_SOCK"); socket && *socket) {
            LIBSSH2_AGENT *agent = libssh2_agent_init(m_session);
            if (agent && libssh2_agent_connect(agent) == 0 && libssh2_agent_list_identities(agent) == 0) {
                libssh2_agent_publickey *identity = nullptr;
                libssh2_agent_publickey *previous = nullptr;
                while (m_authMethod.empty() && libssh2_agent_get_identity(agent, &identity, previous) == 0) {
                    previous = identity;
                    if (!await([&] { return libssh2_agent_userauth(agent, user.c_str(), identity); }, rc,
                               deadline)) {
                        libssh2_agent_free(agent);
                        return false;
                    }
                    if (rc == 0)
                        m_authMethod = "agent";
                }
                libssh2_agent_disconnect(agent);
            }
            if (agent)
                libssh2_agent_free(agent);
        }
        const std::string folder = sshDirectoryOf(m_options);
        for (const char *name : {"id_ed25519", "id_ecdsa", "id_rsa"}) {
            if (!m_authMethod.empty())
                break;
            const std::string path = folder + "/" + name;
            struct stat st {};
            if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                continue;
            bool declined = false;
            if (tryKeyFile(user, path, deadline, declined))
                m_authMethod = "publickey";
            else if (lastError() == err::InternetTimeout)
                return false;
        }
    }
    if (m_authMethod.empty() && offers("password") && !password.empty()) {
        triedCredentials = true;
        if (!await(
                [&] {
                    return libssh2_userauth_password_ex(m_session, user.c_str(),
                                                        static_cast<unsigned>(user.size()), password.c_str(),
                                                        static_cast<unsigned>(password.size()), nullptr);
                },
                rc, deadline))
            return false;
        if (rc == 0)
            m_authMethod = "password";
    }
    if (m_authMethod.empty() && offers("keyboard-interactive") && !password.empty()) {
        triedCredentials = true;
        m_password = password;
        if (!await(
                [&] {
                    return libssh2_userauth_keyboard_interactive_ex(
                        m_session, user.c_str(), static_cast<unsigned>(user.size()), answerPrompts);
                },
                rc, deadline))
            return false;
        if (rc == 0)
            m_authMethod = "keyboard-interactive";
    }
    if (m_authMethod.empty()) {
        setLastResponseText("SSH: authentication failed (" + methods + ")");
        return fail(triedCredentials || offers("publickey") ? err::IncorrectPassword : err::LoginFailure);
    }

    if (!await(
            [&]() -> long {
                m_sftp = libssh2_sftp_init(m_session);
                return m_sftp ? 0 : libssh2_session_last_errno(m_session);
            },
            rc, deadline))
        return false;
    if (!m_sftp) {
        setLastResponseText("SSH: the server offers no SFTP");
        return fail(err::LoginFailure);
    }
    // Where the login put us.
    char path[4096];
    if (!await(
            [&] {
                return libssh2_sftp_symlink_ex(m_sftp, ".", 1, path, sizeof path - 1, LIBSSH2_SFTP_REALPATH);
            },
            rc, deadline))
        return false;
    if (rc < 0)
        return failCall(rc, ".");
    m_cwd.assign(path, static_cast<size_t>(rc));
    return true;
}

bool SftpClient::close()
{
    {
        Lock lock(*this);
        if (m_session && m_open && !m_dropped) {
            // A polite goodbye, briefly: a server that does not take it is simply left.
            const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(1000);
            long rc = 0;
            if (m_sftp && await([&] { return libssh2_sftp_shutdown(m_sftp); }, rc, deadline))
                m_sftp = nullptr;
            if (m_session)
                await(
                    [&] {
                        return libssh2_session_disconnect_ex(m_session, SSH_DISCONNECT_BY_APPLICATION, "bye",
                                                             "");
                    },
                    rc, deadline);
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
        int next = 0;
        libssh2_keepalive_send(m_session, &next); // non-blocking; the reply is read with the next call
        m_lastUse = Clock::now();
    }
}

std::string SftpClient::absolute(const std::string &path) const
{
    if (!path.empty() && path[0] == '/')
        return path;
    if (path.empty() || path == ".")
        return m_cwd;
    return (m_cwd == "/" ? std::string() : m_cwd) + "/" + path;
}

bool SftpClient::statPath(const std::string &path, bool follow, void *attributes)
{
    long rc = 0;
    auto *attrs = static_cast<LIBSSH2_SFTP_ATTRIBUTES *>(attributes);
    if (!await(
            [&] {
                return libssh2_sftp_stat_ex(m_sftp, path.c_str(), static_cast<unsigned>(path.size()),
                                            follow ? LIBSSH2_SFTP_STAT : LIBSSH2_SFTP_LSTAT, attrs);
            },
            rc, requestDeadline()))
        return false;
    return rc == 0 || failCall(rc, path.c_str());
}

bool SftpClient::setCurrentDirectory(const std::string &dir)
{
    Lock lock(*this);
    if (!ensureOpen())
        return false;
    if (holdsLineBreakOrNul(dir) || dir.empty())
        return fail(err::InvalidParameter);
    const std::string target = absolute(dir);
    char path[4096];
    long rc = 0;
    if (!await(
            [&] {
                return libssh2_sftp_symlink_ex(m_sftp, target.c_str(), static_cast<unsigned>(target.size()),
                                               path, sizeof path - 1, LIBSSH2_SFTP_REALPATH);
            },
            rc, requestDeadline()))
        return false;
    if (rc < 0)
        return failCall(rc, dir.c_str());
    const std::string resolved(path, static_cast<size_t>(rc));
    LIBSSH2_SFTP_ATTRIBUTES attrs{};
    if (!statPath(resolved, true, &attrs))
        return false;
    if (!LIBSSH2_SFTP_S_ISDIR(attrs.permissions)) {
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
template <typename Request> bool SftpClient::pathRequest(const std::string &name, Request request)
{
    Lock lock(*this);
    if (!ensureOpen())
        return false;
    if (holdsLineBreakOrNul(name) || name.empty())
        return fail(err::InvalidParameter);
    const std::string path = absolute(name);
    const auto length = static_cast<unsigned>(path.size());
    long rc = 0;
    if (!await([&] { return request(path.c_str(), length); }, rc, requestDeadline()))
        return false;
    return rc == 0 ? (setLastError(err::Success), true) : failCall(rc, name.c_str());
}

bool SftpClient::createDirectory(const std::string &dir)
{
    return pathRequest(dir, [this](const char *path, unsigned length) {
        return libssh2_sftp_mkdir_ex(m_sftp, path, length, 0755);
    });
}

bool SftpClient::removeDirectory(const std::string &dir)
{
    return pathRequest(dir, [this](const char *path, unsigned length) {
        return libssh2_sftp_rmdir_ex(m_sftp, path, length);
    });
}

bool SftpClient::deleteFile(const std::string &name)
{
    return pathRequest(name, [this](const char *path, unsigned length) {
        return libssh2_sftp_unlink_ex(m_sftp, path, length);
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
    const std::string a = absolute(from);
    const std::string b = absolute(to);
    long rc = 0;
    if (!await(
            [&] {
                return libssh2_sftp_rename_ex(m_sftp, a.c_str(), static_cast<unsigned>(a.size()), b.c_str(),
                                              static_cast<unsigned>(b.size()),
                                              LIBSSH2_SFTP_RENAME_OVERWRITE | LIBSSH2_SFTP_RENAME_ATOMIC
                                                  | LIBSSH2_SFTP_RENAME_NATIVE);
            },
            rc, requestDeadline()))
        return false;
    return rc == 0 ? (setLastError(err::Success), true) : failCall(rc, from.c_str());
}

namespace {

// SFTP packets (draft-ietf-secsh-filexfer-02) of the extension channel.
constexpr unsigned char FxpInit = 1;
constexpr unsigned char FxpVersion = 2;
constexpr unsigned char FxpStatus = 101;
constexpr unsigned char FxpExtended = 200;
constexpr uint32_t MaxExtensionPacket = 256 * 1024;

void putU32(std::string &out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

void putString(std::string &out, const std::string &text)
{
    putU32(out, static_cast<uint32_t>(text.size()));
    out += text;
}

// A packet: its length, then the type and body.
std::string packet(unsigned char type, const std::string &body)
{
    std::string out;
    putU32(out, static_cast<uint32_t>(body.size() + 1));
    out += static_cast<char>(type);
    out += body;
    return out;
}

bool takeU32(const std::string &in, size_t &at, uint32_t &value)
{
    if (at > in.size() || in.size() - at < 4)
        return false;
    value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<unsigned char>(in[at + i]);
    at += 4;
    return true;
}

bool takeString(const std::string &in, size_t &at, std::string &text)
{
    uint32_t length = 0;
    if (!takeU32(in, at, length) || in.size() - at < length)
        return false;
    text.assign(in, at, length);
    at += length;
    return true;
}

} // namespace

bool SftpClient::extensionFailed(long rc)
{
    // The SSH connection failed under the channel (or the server broke the protocol on it).
    (void)rc;
    drop(err::ConnectionAborted);
    return false;
}

bool SftpClient::extensionWrite(const std::string &data, Clock::time_point deadline)
{
    size_t sent = 0;
    while (sent < data.size()) {
        long rc = 0;
        if (!await(
                [&] { return libssh2_channel_write(m_extensions, data.data() + sent, data.size() - sent); },
                rc, deadline))
            return false;
        if (rc < 0)
            return extensionFailed(rc);
        sent += static_cast<size_t>(rc);
    }
    return true;
}

bool SftpClient::extensionRead(std::string &data, Clock::time_point deadline)
{
    const auto readExactly = [&](size_t size) {
        while (data.size() < size) {
            char piece[4096];
            const size_t want = std::min(sizeof piece, size - data.size());
            long rc = 0;
            if (!await([&] { return libssh2_channel_read(m_extensions, piece, want); }, rc, deadline))
                return false;
            if (rc <= 0)
                return extensionFailed(rc); // 0: the channel ended
            data.append(piece, static_cast<size_t>(rc));
        }
        return true;
    };
    data.clear();
    if (!readExactly(4))
        return false;
    size_t at = 0;
    uint32_t length = 0;
    takeU32(data, at, length);
    if (length == 0 || length > MaxExtensionPacket)
        return extensionFailed(0);
    if (!readExactly(4 + static_cast<size_t>(length)))
        return false;
    data.erase(0, 4);
    return true;
}

bool SftpClient::openExtensions(Clock::time_point deadline)
{
    if (m_extensionsAsked)
        return true;
    m_extensionsAsked = true;
    long rc = 0;
    if (!await(
            [&]() -> long {
                m_extensions = libssh2_channel_open_session(m_session);
                return m_extensions ? 0 : libssh2_session_last_errno(m_session);
            },
            rc, deadline))
        return false;
    if (!m_extensions)
        return rc == LIBSSH2_ERROR_CHANNEL_FAILURE || extensionFailed(rc); // refused: no extensions
    if (!await([&] { return libssh2_channel_subsystem(m_extensions, "sftp"); }, rc, deadline))
        return false;
    if (rc != 0) {
        if (rc != LIBSSH2_ERROR_CHANNEL_REQUEST_DENIED)
            return extensionFailed(rc);
        await([&] { return libssh2_channel_free(m_extensions); }, rc, deadline);
        m_extensions = nullptr;
        return true;
    }
    std::string version;
    putU32(version, 3);
    std::string reply;
    if (!extensionWrite(packet(FxpInit, version), deadline) || !extensionRead(reply, deadline))
        return false;
    if (static_cast<unsigned char>(reply[0]) != FxpVersion)
        return extensionFailed(0);
    size_t at = 5; // the type and the version
    std::string name;
    std::string value;
    while (takeString(reply, at, name) && takeString(reply, at, value)) {
        if (name == "posix-rename@openssh.com" && value == "1")
            m_posixRename = true;
    }
    return true;
}

bool SftpClient::replaceFile(const std::string &from, const std::string &to)
{
    Lock lock(*this);
    if (!ensureOpen())
        return false;
    if (holdsLineBreakOrNul(from) || holdsLineBreakOrNul(to) || from.empty() || to.empty())
        return fail(err::InvalidParameter);
    const Clock::time_point deadline = requestDeadline();
    if (!openExtensions(deadline))
        return false;
    if (!m_posixRename || !m_extensions)
        return rename(from, to);
    const uint32_t id = ++m_extensionRequest;
    std::string body;
    putU32(body, id);
    putString(body, "posix-rename@openssh.com");
    putString(body, absolute(from));
    putString(body, absolute(to));
    std::string reply;
    if (!extensionWrite(packet(FxpExtended, body), deadline) || !extensionRead(reply, deadline))
        return false;
    size_t at = 1;
    uint32_t replyId = 0;
    uint32_t status = 0;
    if (static_cast<unsigned char>(reply[0]) != FxpStatus || !takeU32(reply, at, replyId) || replyId != id
        || !takeU32(reply, at, status))
        return extensionFailed(0);
    if (status == LIBSSH2_FX_OK) {
        setLastError(err::Success);
        return true;
    }
    m_lastReply = statusText(status) + " " + from;
    setLastResponseText(m_lastReply);
    return fail(err::InternetExtendedError);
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

    long rc = 0;
    LIBSSH2_SFTP_HANDLE *handle = nullptr;
    if (!await(
            [&]() -> long {
                handle = libssh2_sftp_open_ex(m_sftp, path.c_str(), static_cast<unsigned>(path.size()), 0, 0,
                                              LIBSSH2_SFTP_OPENDIR);
                return handle ? 0 : libssh2_session_last_errno(m_session);
            },
            rc, requestDeadline()))
        return false;
    if (!handle)
        return failCall(rc, folder.c_str());

    std::vector<FindRecord> links; // entries whose kind is their target's
    char name[1024];
    uint64_t bytes = 0;
    size_t entries = 0;
    bool ok = true;
    for (;;) {
        LIBSSH2_SFTP_ATTRIBUTES attrs{};
        if (!await([&] { return libssh2_sftp_readdir_ex(handle, name, sizeof name, nullptr, 0, &attrs); }, rc,
                   requestDeadline()))
            return false;
        if (rc == 0)
            break;
        if (rc < 0) {
            ok = failCall(rc, folder.c_str());
            break;
        }
        bytes += static_cast<uint64_t>(rc);
        if (++entries > m_options.maxListEntries || bytes > m_options.maxListBytes) {
            ok = fail(err::ListingTooLarge);
            break;
        }
        FindRecord record;
        record.name.assign(name, static_cast<size_t>(rc));
        if (isDotName(record.name))
            continue;
        if (isHostileName(record.name)) {
            ++m_skippedNames;
            continue;
        }
        if (!(exactName ? record.name == namePattern : wildcardMatch(record.name, namePattern, false)))
            continue;
        const bool isLink =
            (attrs.flags & LIBSSH2_SFTP_ATTR_PERMISSIONS) && LIBSSH2_SFTP_S_ISLNK(attrs.permissions);
        if (attrs.flags & LIBSSH2_SFTP_ATTR_SIZE)
            record.size = attrs.filesize;
        if (attrs.flags & LIBSSH2_SFTP_ATTR_ACMODTIME)
            record.lastWriteTime = ticksFromUnix(static_cast<int64_t>(attrs.mtime));
        const bool isDir =
            (attrs.flags & LIBSSH2_SFTP_ATTR_PERMISSIONS) && LIBSSH2_SFTP_S_ISDIR(attrs.permissions);
        record.attributes = isDir ? AttrDirectory : AttrNormal;
        if (isLink)
            links.push_back(std::move(record));
        else
            out.push_back(std::move(record));
    }
    if (m_sftp && m_session && !m_dropped)
        await([&] { return libssh2_sftp_close_handle(handle); }, rc, requestDeadline());
    if (!ok)
        return false;
    // A link is shown as what it leads to; a dangling one as a file.
    for (FindRecord &record : links) {
        LIBSSH2_SFTP_ATTRIBUTES attrs{};
        const std::string target = (path == "/" ? std::string() : path) + "/" + record.name;
        if (!await(
                [&] {
                    return libssh2_sftp_stat_ex(m_sftp, target.c_str(), static_cast<unsigned>(target.size()),
                                                LIBSSH2_SFTP_STAT, &attrs);
                },
                rc, requestDeadline()))
            return false;
        if (rc == 0) {
            // A link to a folder is marked as a link, so that a delete removes
            // the link and never walks what it leads to; one to a file is a file.
            if (LIBSSH2_SFTP_S_ISDIR(attrs.permissions)) {
                record.attributes = AttrDirectory;
                record.symlink = true;
            }
            if (attrs.flags & LIBSSH2_SFTP_ATTR_SIZE)
                record.size = attrs.filesize;
            if (attrs.flags & LIBSSH2_SFTP_ATTR_ACMODTIME)
                record.lastWriteTime = ticksFromUnix(static_cast<int64_t>(attrs.mtime));
        } else if (rc != LIBSSH2_ERROR_SFTP_PROTOCOL) {
            return failCall(rc, record.name.c_str());
        }
        out.push_back(std::move(record));
    }
    if (out.empty())
        return fail(err::NoMoreFiles);
    setLastError(err::Success);
    return true;
}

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
    const std::string path = absolute(remoteName);
    // Continued: written from the offset on (or appended), nothing cut away.
    const unsigned long flags = LIBSSH2_FXF_WRITE | LIBSSH2_FXF_CREAT
                                | (options.append       ? LIBSSH2_FXF_APPEND
                                   : options.offset > 0 ? 0
                                                        : LIBSSH2_FXF_TRUNC);
    long rc = 0;
    LIBSSH2_SFTP_HANDLE *handle = nullptr;
    if (!await(
            [&]() -> long {
                handle = libssh2_sftp_open_ex(m_sftp, path.c_str(), static_cast<unsigned>(path.size()), flags,
                                              0644, LIBSSH2_SFTP_OPENFILE);
                return handle ? 0 : libssh2_session_last_errno(m_session);
            },
            rc, requestDeadline()))
        return false;
    if (!handle)
        return failCall(rc, remoteName.c_str());
    if (options.offset > 0)
        libssh2_sftp_seek64(handle, options.offset);

    uint64_t sent = options.offset;
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, m_buffer.data(), WriteBuffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            setLastErrorFromErrno(errno);
            break;
        }
        if (n == 0)
            break;
        size_t done = 0;
        // Only acknowledged bytes restart the data timeout.
        Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(m_options.dataTimeoutMs);
        while (done < static_cast<size_t>(n)) {
            if (!await(
                    [&] {
                        return libssh2_sftp_write(handle, m_buffer.data() + done,
                                                  static_cast<size_t>(n) - done);
                    },
                    rc, deadline))
                return false;
            if (rc < 0)
                return failCall(rc, remoteName.c_str());
            done += static_cast<size_t>(rc);
            sent += static_cast<uint64_t>(rc);
            m_transferred = sent;
            deadline = Clock::now() + std::chrono::milliseconds(m_options.dataTimeoutMs);
            notify(context, FtpStatus::RequestSent, {}, sent);
        }
        if (options.cancellable && m_cancel && m_cancel->load()) {
            ok = false;
            setLastError(err::OperationCancelled);
            break;
        }
    }
    const uint32_t readError = ok ? 0 : lastError();
    if (!await([&] { return libssh2_sftp_close_handle(handle); }, rc, requestDeadline()))
        return false;
    if (!ok)
        return fail(readError);
    if (rc < 0)
        return failCall(rc, remoteName.c_str());
    if (sent == 0)
        notify(context, FtpStatus::RequestSent, {}, 0);
    setLastError(err::Success);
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
    const std::string path = absolute(remoteName);
    m_cancelGrace = {};
    long rc = 0;
    LIBSSH2_SFTP_HANDLE *handle = nullptr;
    if (!await(
            [&]() -> long {
                handle = libssh2_sftp_open_ex(m_sftp, path.c_str(), static_cast<unsigned>(path.size()),
                                              LIBSSH2_FXF_READ, 0, LIBSSH2_SFTP_OPENFILE);
                return handle ? 0 : libssh2_session_last_errno(m_session);
            },
            rc, requestDeadline(), true))
        return false;
    if (!handle)
        return failCall(rc, remoteName.c_str());
    // The handle is closed on every way out (a dropped connection frees it).
    struct HandleCloser {
        SftpClient &client;
        LIBSSH2_SFTP_HANDLE *handle;
        ~HandleCloser()
        {
            if (!client.m_sftp || client.m_dropped)
                return;
            const uint32_t code = lastError();
            long rc = 0;
            client.await([&] { return libssh2_sftp_close_handle(handle); }, rc, client.requestDeadline());
            setLastError(code);
        }
    } handleCloser{*this, handle};
    LIBSSH2_SFTP_ATTRIBUTES attrs{};
    if (!await([&] { return libssh2_sftp_fstat_ex(handle, &attrs, 0); }, rc, requestDeadline(), true))
        return false;
    const int64_t remoteSize =
        rc == 0 && (attrs.flags & LIBSSH2_SFTP_ATTR_SIZE) ? static_cast<int64_t>(attrs.filesize) : -1;

    std::string tempPath = options.partialPath;
    int fd = -1;
    if (tempPath.empty()) {
        removeStaleDownloadTemporaries(folder);
        fd = createDownloadTemporary(folder, tempPath);
    } else {
        // A continued download: the partial file up to the offset, the rest fetched again.
        fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0
            && (::ftruncate(fd, static_cast<off_t>(options.offset)) != 0
                || ::lseek(fd, static_cast<off_t>(options.offset), SEEK_SET) < 0)) {
            setLastErrorFromErrno(errno);
            ::close(fd);
            return false;
        }
        libssh2_sftp_seek64(handle, options.offset);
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
        SftpClient &client;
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
    const PartialKeeper keeper{!options.partialPath.empty(), done, *this};
    struct stat old {};
    ::fchmod(fd, ::stat(localPath.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? old.st_mode & 07777 : 0644);

    uint64_t written = options.offset;
    for (;;) {
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(m_options.dataTimeoutMs);
        if (!await([&] { return libssh2_sftp_read(handle, m_buffer.data(), m_buffer.size()); }, rc, deadline,
                   true))
            return false;
        if (rc == 0)
            break;
        if (rc < 0)
            return failCall(rc, remoteName.c_str());
        if (!writeAll(fd, m_buffer.data(), static_cast<size_t>(rc)))
            return false;
        written += static_cast<uint64_t>(rc);
        m_transferred = written;
        notify(context, FtpStatus::ResponseReceived, {}, written);
        if (m_cancel && m_cancel->load())
            return fail(err::OperationCancelled);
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

bool SftpClient::fileSize(const std::string &name, uint64_t &size)
{
    Lock lock(*this);
    if (!ensureOpen())
        return false;
    LIBSSH2_SFTP_ATTRIBUTES attrs{};
    if (!statPath(absolute(name), true, &attrs))
        return false;
    size = attrs.filesize;
    setLastError(err::Success);
    return true;
}

bool SftpClient::fileTime(const std::string &name, int64_t &unixSeconds)
{
    Lock lock(*this);
    if (!ensureOpen())
        return false;
    LIBSSH2_SFTP_ATTRIBUTES attrs{};
    if (!statPath(absolute(name), true, &attrs))
        return false;
    unixSeconds = static_cast<int64_t>(attrs.mtime);
    setLastError(err::Success);
    return true;
}

bool SftpClient::setFileTime(const std::string &name, int64_t unixSeconds)
{
    Lock lock(*this);
    if (!ensureOpen())
        return false;
    const std::string path = absolute(name);
    LIBSSH2_SFTP_ATTRIBUTES attrs{};
    attrs.flags = LIBSSH2_SFTP_ATTR_ACMODTIME;
    attrs.atime = static_cast<unsigned long>(unixSeconds);
    attrs.mtime = static_cast<unsigned long>(unixSeconds);
    long rc = 0;
    if (!await(
            [&] {
                return libssh2_sftp_stat_ex(m_sftp, path.c_str(), static_cast<unsigned>(path.size()),
                                            LIBSSH2_SFTP_SETSTAT, &attrs);
            },
            rc, requestDeadline()))
        return false;
    return rc == 0 ? (setLastError(err::Success), true) : failCall(rc, name.c_str());
}

} // namespace platform
