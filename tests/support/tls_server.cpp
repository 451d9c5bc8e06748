/*
 * Makes a key and a certificate signed with that key, then answers HTTPS requests with them from a
 * background thread. The constructor prepares the certificate, the handlers and the port in turn,
 * starts the thread and returns once the server runs, so base_url() can be used at once. Handlers
 * raise answered_ and the listening thread sets ended_ while the owner reads both, hence the
 * atomics. The destructor stops the server before it joins the thread; the join would otherwise
 * wait on a listener that goes on.
 */
#include "support/tls_server.hpp"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <stdexcept>

namespace velmora::testing {

namespace {

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
    void operator()(X509* cert) const { X509_free(cert); }
};

void add_extension(X509* cert, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate is both issuer and subject here, because it signs itself.
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension) throw std::runtime_error("cannot make a certificate extension");
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

}  // namespace

SelfSignedTlsServer::SelfSignedTlsServer() {
    std::unique_ptr<EVP_PKEY, KeyDeleter> key(EVP_EC_gen("P-256"));
    std::unique_ptr<X509, CertDeleter> cert(X509_new());
    if (!key || !cert) throw std::runtime_error("cannot make a test key");
    // Version numbers are stored from zero: 2 means X.509 v3, the version that has extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    X509_set_issuer_name(cert.get(), name);
    // Clients match an IP address against this entry, so the address fits and the unknown issuer
    // remains as the reason to refuse.
    add_extension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1");
    add_extension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    // Signed last, because the signature covers the fields and extensions set above.
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) throw std::runtime_error("cannot sign the test certificate");

    server_ = std::make_unique<httplib::SSLServer>(cert.get(), key.get());
    if (!server_->is_valid()) throw std::runtime_error("cannot start the TLS test server");
    auto answer = [this](const httplib::Request&, httplib::Response& response) {
        ++answered_;
        response.set_content("{\"ok\": true}", "application/json");
    };
    server_->Get(".*", answer);
    server_->Post(".*", answer);
    server_->set_keep_alive_max_count(1);
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind the TLS test server");
    thread_ = std::thread([this] {
        server_->listen_after_bind();
        ended_ = true;
    });
    while (!server_->is_running() && !ended_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A listen that fails at once sets ended_, which frees the wait above. The join must precede
    // the throw: the destructor does not run after a failed constructor, and destroying a joinable
    // std::thread ends the program.
    if (ended_) {
        thread_.join();
        throw std::runtime_error("the TLS test server did not start");
    }
}

SelfSignedTlsServer::~SelfSignedTlsServer() {
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string SelfSignedTlsServer::base_url() const { return "https://127.0.0.1:" + std::to_string(port_); }

}  // namespace velmora::testing
