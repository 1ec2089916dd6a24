/*
 * Start makes a fresh self-signed EC certificate and key as PEM files in the given folder, then
 * binds an HTTPS server to a free loopback port and runs it on its own thread, answering GETs of
 * one fixed path with the stored release bytes. Link and Certificate give the updater the address
 * and the file to trust, and Link only has a real port after Start has succeeded. The destructor
 * stops the server before joining the thread, because listen_after_bind only returns once the
 * server is stopped. TemporaryFolder::Make creates a uniquely named folder with mkdtemp, and its
 * destructor removes the whole tree.
 */
#include "release_download_server.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>

namespace demo {

namespace fs = std::filesystem;

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

// Builds one X509v3 extension from its text form, with the certificate as both issuer and subject
// so that a "hash" key identifier is computed from its own key, and appends it. Returns false when
// the text cannot be parsed or the extension cannot be added. X509_add_ext stores its own copy, so
// the local extension is freed either way.
bool AddExtension(X509* certificate, int id, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, id, value);
    if (!extension) return false;
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

// A self-signed certificate for 127.0.0.1 and localhost, valid for a day: the demo's own
// authority and server at once.
bool MakeCertificate(const fs::path& certFile, const fs::path& keyFile) {
    // A null key or certificate (generation or allocation failure) ends here, before any file is
    // opened.
    Key key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    Certificate certificate(X509_new(), &X509_free);
    if (!key || !certificate) return false;
    // Version value 2 means X509 v3, which the extensions added below require.
    X509_set_version(certificate.get(), 2);
    // The serial is the current Unix time in seconds, so certificates made in different seconds
    // get different serials.
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()),
                     static_cast<long>(std::chrono::system_clock::now().time_since_epoch() /
                                       std::chrono::seconds(1)));
    // Validity starts a minute in the past, so a slightly different clock does not see it as not
    // yet valid, and ends 86400 seconds (24 hours) after now.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24L * 60 * 60);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Issuer and subject are the same name, which makes the certificate self-signed.
    X509_set_issuer_name(certificate.get(), name);
    X509_set_pubkey(certificate.get(), key.get());
    if (!AddExtension(certificate.get(), NID_basic_constraints, "critical,CA:TRUE") ||
        !AddExtension(certificate.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") ||
        !AddExtension(certificate.get(), NID_subject_key_identifier, "hash") ||
        X509_sign(certificate.get(), key.get(), EVP_sha256()) <= 0)
        return false;

    // Both files are opened with "w", so an older pair is truncated. The key is written without a
    // cipher or passphrase so that the server can load it without a prompt.
    std::unique_ptr<FILE, decltype(&fclose)> cert(fopen(certFile.c_str(), "w"), &fclose);
    std::unique_ptr<FILE, decltype(&fclose)> keyOut(fopen(keyFile.c_str(), "w"), &fclose);
    return cert && keyOut && PEM_write_X509(cert.get(), certificate.get()) == 1 &&
           PEM_write_PrivateKey(keyOut.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) ==
               1;
}

constexpr const char* kReleasePath = "/updates/release.bin";

}  // namespace

ReleaseDownloadServer::ReleaseDownloadServer() = default;

// stop makes listen_after_bind return, which lets the join finish. If Start failed before the
// thread began, the null and joinable checks skip both steps.
ReleaseDownloadServer::~ReleaseDownloadServer() {
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
}

bool ReleaseDownloadServer::Start(const fs::path& folder, std::string release, std::string& error) {
    certificate_ = folder / "update-cert.pem";
    const fs::path keyFile = folder / "update-key.pem";
    if (!MakeCertificate(certificate_, keyFile)) {
        error = "cannot make the update download's certificate in " + folder.string();
        return false;
    }
    // The handler reads release_ through this, so the object must outlive the server thread, and
    // the destructor ensures that.
    release_ = std::move(release);
    // httplib loads the PEM files written just above; is_valid is false when they cannot be
    // loaded.
    server_ = std::make_unique<httplib::SSLServer>(certificate_.c_str(), keyFile.c_str());
    if (!server_->is_valid()) {
        error = "cannot start the update download's HTTPS server";
        return false;
    }
    server_->Get(kReleasePath, [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(release_, "application/octet-stream");
    });
    // Binding before the thread starts means port_ is already known when Start returns, so Link
    // works immediately. A result of 0 or less means no port was bound.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        error = "cannot listen for the update download on 127.0.0.1";
        return false;
    }
    // Serving runs on its own thread, so Start returns without waiting for a request.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    return true;
}

std::string ReleaseDownloadServer::Link() const {
    return "https://127.0.0.1:" + std::to_string(port_) + kReleasePath;
}

std::optional<TemporaryFolder> TemporaryFolder::Make(std::string& error) {
    std::error_code failure;
    // mkdtemp replaces the trailing six X's in place with a unique name and creates the folder
    // with owner-only access.
    std::string pattern = (fs::temp_directory_path(failure) / "tavlin-demo-update-XXXXXX").string();
    // Failing to find the temporary directory is reported the same way as failing to create the
    // folder.
    if (failure || !mkdtemp(pattern.data())) {
        error = "cannot make a temporary folder for the offered update";
        return std::nullopt;
    }
    return TemporaryFolder(pattern);
}

// A moved-from object holds an empty path, so only the current owner removes the folder. The
// error_code overload keeps a failed removal from throwing out of the destructor.
TemporaryFolder::~TemporaryFolder() {
    std::error_code failure;
    if (!path_.empty()) fs::remove_all(path_, failure);
}

}  // namespace demo
