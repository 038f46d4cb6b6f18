#include "webapi_tls_pair.h"

#include "file_access.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace webapi {

namespace {

constexpr long kValidDays = 10 * 365;
// No key file is near this large.
constexpr size_t kMaxKeyFileBytes = 1024 * 1024;

// Makes an OpenSSL free function part of the deleter's type, so the pointers below free their
// objects on every early return. Free must return void, which is why BioPtr uses BIO_free_all:
// BIO_free returns an int.
template <typename T, void (*Free)(T*)>
struct Freer {
    void operator()(T* p) const { Free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, Freer<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Freer<BIO, BIO_free_all>>;
using NamesPtr = std::unique_ptr<GENERAL_NAMES, Freer<GENERAL_NAMES, GENERAL_NAMES_free>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, Freer<X509_EXTENSION, X509_EXTENSION_free>>;

// The text is copied because the memory belongs to bio and goes away with it. It has no closing
// zero, so the length must come from BIO_get_mem_data.
std::string bioText(BIO* bio)
{
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    return n > 0 ? std::string(data, static_cast<size_t>(n)) : std::string();
}

std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ",") + name;
    return text;
}

// The value is in the syntax of OpenSSL's configuration files, where a leading "critical," marks
// the extension critical. False when the text does not parse.
bool addExtension(X509* cert, int nid, const std::string& value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is passed as issuer and as subject, since it signs itself.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    ExtPtr ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()));
    // X509_add_ext stores a copy, so ext still frees its own object; -1 appends.
    return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

// Builds the certificate in memory and signs it with its own key, which stays the caller's.
// Returns nullptr with error set when a step fails or names is empty.
X509Ptr selfSigned(EVP_PKEY* key, const std::vector<std::string>& names, std::string& error)
{
    X509Ptr cert(X509_new());
    // Certificates are told apart by issuer and serial number. A pair made again can have the same
    // issuer name, so the serial is random and not a constant.
    unsigned char serial[16];
    if (!cert || RAND_bytes(serial, sizeof(serial)) != 1) {
        error = opensslError("cannot start a certificate");
        return nullptr;
    }
    serial[0] &= 0x7f; // a positive serial number
    BIGNUM* serialNumber = BN_bin2bn(serial, sizeof(serial), nullptr);
    // X509_get_serialNumber gives the certificate's own field, which is filled in place and must
    // not be freed here.
    const bool serialSet = serialNumber != nullptr &&
                           BN_to_ASN1_INTEGER(serialNumber, X509_get_serialNumber(cert.get()));
    BN_free(serialNumber);
    X509_NAME* subject = X509_get_subject_name(cert.get());
    // The first name, without its kind, when it fits the common name's 64 characters.
    const std::string first = names.empty() ? "" : names.front().substr(names.front().find(':') + 1);
    // "DNS:box.lan" gives "box.lan". Only the first colon is cut at, so "IP:fe80::1" keeps its
    // address whole. A name of 64 characters or more, or none, gives the fixed text.
    const std::string cn = !first.empty() && first.size() < 64 ? first : std::string("orva appliance");
    // The steps run in order and the first failure ends them. Version 2 is how X.509 writes
    // version 3, which extensions need. The start lies an hour back for clients whose clock is a
    // little slow; the end is 3650 * 86400 = 315360000 seconds ahead. The subject must be filled
    // before it is copied as issuer, and signing comes last because the signature covers all the
    // rest.
    const bool ok = serialSet && X509_set_version(cert.get(), 2) == 1 &&
                    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60L * 60L) != nullptr &&
                    X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValidDays * 24L * 60L * 60L) != nullptr &&
                    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                                               reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0) == 1 &&
                    X509_set_issuer_name(cert.get(), subject) == 1 && X509_set_pubkey(cert.get(), key) == 1 &&
                    addExtension(cert.get(), NID_basic_constraints, "critical,CA:FALSE") &&
                    addExtension(cert.get(), NID_key_usage, "critical,digitalSignature") &&
                    addExtension(cert.get(), NID_ext_key_usage, "serverAuth") && !names.empty() &&
                    addExtension(cert.get(), NID_subject_alt_name, joined(names)) &&
                    X509_sign(cert.get(), key, EVP_sha256()) > 0;
    if (!ok) {
        error = opensslError("cannot make the certificate");
        return nullptr;
    }
    return cert;
}

// A name of a certificate's subject alternative names as certificateNames
// writes it; "" for a kind that is neither.
std::string nameText(const GENERAL_NAME* name)
{
    int type = 0;
    const void* value = GENERAL_NAME_get0_value(name, &type);
    // Used only for the two kinds below, whose value is an ASN1_STRING; for another kind this
    // pointer must not be read.
    const auto* text = static_cast<const ASN1_STRING*>(value);
    if (type == GEN_DNS) {
        std::string dns(reinterpret_cast<const char*>(ASN1_STRING_get0_data(text)),
                        static_cast<size_t>(ASN1_STRING_length(text)));
        // Host names are compared without regard to case, and normalName lowers the wanted name in
        // the same way.
        std::transform(dns.begin(), dns.end(), dns.begin(), [](unsigned char c) { return tolower(c); });
        return "DNS:" + dns;
    }
    if (type != GEN_IPADD)
        return "";
    const int length = ASN1_STRING_length(text);
    char address[INET6_ADDRSTRLEN] = "";
    if ((length != 4 && length != 16) ||
        inet_ntop(length == 4 ? AF_INET : AF_INET6, ASN1_STRING_get0_data(text), address, sizeof(address)) == nullptr)
        return "";
    return std::string("IP:") + address;
}

// As nameText writes it: a lower-case host name, an address in its
// shortest form.
std::string normalName(const std::string& name)
{
    if (name.compare(0, 3, "IP:") == 0) {
        unsigned char bytes[16];
        char address[INET6_ADDRSTRLEN] = "";
        const std::string text = name.substr(3);
        // A colon occurs only in IPv6 text. Parsing and printing again gives one spelling:
        // "IP:0:0:0:0:0:0:0:1" becomes "IP:::1".
        const int family = text.find(':') == std::string::npos ? AF_INET : AF_INET6;
        if (inet_pton(family, text.c_str(), bytes) == 1 && inet_ntop(family, bytes, address, sizeof(address)))
            return std::string("IP:") + address;
        // Text that is no address stays as it is; nameText never writes such a name, so it counts
        // as missing from the certificate.
        return name;
    }
    std::string lower = name;
    // The kind keeps its capitals, as nameText writes it: "DNS:Box.LAN" has kind 4 and becomes
    // "DNS:box.lan". Without a colon, npos + 1 is 0 and the whole text is lowered.
    const size_t kind = lower.find(':') + 1;
    std::transform(lower.begin() + static_cast<std::ptrdiff_t>(kind), lower.end(),
                   lower.begin() + static_cast<std::ptrdiff_t>(kind), [](unsigned char c) { return tolower(c); });
    return lower;
}

} // namespace

std::string opensslError(const std::string& what)
{
    const unsigned long code = ERR_get_error();
    char text[256] = "unknown error";
    if (code != 0)
        ERR_error_string_n(code, text, sizeof(text));
    // Errors left in the queue would be reported as the cause of a later, unrelated failure.
    ERR_clear_error();
    return what + ": " + text;
}

// A file that cannot be read or parsed also gives false, so rootPair replaces it. Further names in
// the certificate do no harm, and an empty list of names is met by any readable certificate.
bool certificateNamesAll(const std::string& certFile, const std::vector<std::string>& names)
{
    std::string pem;
    if (!olibc::readAll(certFile, pem))
        return false;
    // The BIO reads pem in place without a copy, so pem must outlive it. Only the first
    // certificate of the file is looked at.
    BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    X509Ptr cert(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    // A failed parse is an answer here and not an error to report, so its queue entries are
    // dropped.
    ERR_clear_error();
    if (!cert)
        return false;
    // Decodes a new object that alt owns. It is null when the certificate has no such extension;
    // present then stays empty.
    NamesPtr alt(static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert.get(), NID_subject_alt_name, nullptr, nullptr)));
    std::vector<std::string> present;
    for (int i = 0; alt && i < sk_GENERAL_NAME_num(alt.get()); ++i)
        present.push_back(nameText(sk_GENERAL_NAME_value(alt.get(), i)));
    return std::all_of(names.begin(), names.end(), [&present](const std::string& name) {
        return std::find(present.begin(), present.end(), normalName(name)) != present.end();
    });
}

bool makeSelfSignedPair(const std::vector<std::string>& names, const std::string& certFile,
                        const std::string& keyFile, std::string& error)
{
    PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!key) {
        error = opensslError("cannot make a key");
        return false;
    }
    X509Ptr cert = selfSigned(key.get(), names, error);
    if (!cert)
        return false;
    // Both texts are made in memory before a file is touched, so a failure in OpenSSL leaves an
    // existing pair as it was. No cipher is given: the key is written unencrypted, and its file
    // mode is what keeps it private.
    BioPtr keyPem(BIO_new(BIO_s_mem()));
    BioPtr certPem(BIO_new(BIO_s_mem()));
    if (!keyPem || !certPem ||
        PEM_write_bio_PrivateKey(keyPem.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
        PEM_write_bio_X509(certPem.get(), cert.get()) != 1) {
        error = opensslError("cannot write the certificate");
        return false;
    }
    // The key first: a certificate is never there without its key.
    if (!olibc::replaceAll(keyFile, bioText(keyPem.get()), 0600)) {
        error = "cannot write " + keyFile + ": " + strerror(errno);
        return false;
    }
    if (!olibc::replaceAll(certFile, bioText(certPem.get()), 0644)) {
        error = "cannot write " + certFile + ": " + strerror(errno);
        return false;
    }
    return true;
}

bool rootPair(const std::string& listen, std::string& certFile, std::string& keyFile, bool& remade,
              std::string& error)
{
    remade = false;
    certFile = olibc::rooted(kTlsCertPath);
    keyFile = olibc::rooted(kTlsKeyPath);
    if (certFile.empty() || keyFile.empty()) {
        error = "cannot resolve the certificate's place under the root";
        return false;
    }
    const std::vector<std::string> names = certificateNames(listen);
    // Both files must exist; with one of them missing, a new pair replaces whatever is there.
    const bool there = access(certFile.c_str(), F_OK) == 0 && access(keyFile.c_str(), F_OK) == 0;
    if (there && certificateNamesAll(certFile, names))
        return true;
    remade = there;
    return makeSelfSignedPair(names, certFile, keyFile, error);
}

bool readPrivateKeyFile(const std::string& keyFile, std::string& pem, std::string& error)
{
    const int fd = open(keyFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        error = "cannot read " + keyFile + ": " + strerror(errno);
        if (fd >= 0)
            close(fd);
        return false;
    }
    // No bit for group or others may be set: 0640 & 077 is 040 and is refused, while 0600 and 0400
    // give 0 and pass.
    if ((st.st_mode & 077) != 0) {
        char mode[8];
        snprintf(mode, sizeof(mode), "%04o", static_cast<unsigned>(st.st_mode & 07777));
        error = keyFile + " may be read by others (mode " + mode + "); the key must have mode 0600: chmod 600 " +
                keyFile;
        close(fd);
        return false;
    }
    pem.clear();
    char buf[4096];
    ssize_t n;
    // The size test bounds what a wrong path, such as an endless device, can make this loop read.
    // A file of exactly 1 MiB is already refused below.
    while ((n = read(fd, buf, sizeof(buf))) > 0 && pem.size() < kMaxKeyFileBytes)
        pem.append(buf, static_cast<size_t>(n));
    // Saved at once, since close may change errno before the message is made.
    const int readError = errno;
    close(fd);
    if (n < 0 || pem.size() >= kMaxKeyFileBytes) {
        error = "cannot read " + keyFile + ": " + (n < 0 ? strerror(readError) : "too large for a key");
        return false;
    }
    return true;
}

} // namespace webapi
