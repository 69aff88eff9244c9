/*
 * Generates, once per process, a throwaway P-256 certificate authority and a server certificate
 * signed by it. The CA is self-signed. The server certificate lists loopback names and the
 * program's built-in hosts as subject alternative names. Only the CA certificate is written to
 * disk, as a PEM file in a fresh temporary folder; the server certificate and key stay in memory
 * as PEM text. A static cleanup object removes the file and folder when the process ends.
 */
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "build_settings.h"
#include "support/https_server.h"

namespace albumeer::testing {
namespace {

std::string to_pem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  // BIO_get_mem_data points data at the BIO's own buffer, so the string must be built before
  // BIO_free releases it.
  const long n = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(n));
  BIO_free(bio);
  return out;
}

std::string to_pem(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  // With a null cipher and no password callback, the key is written unencrypted.
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(n));
  BIO_free(bio);
  return out;
}

void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Extensions that refer to the issuer are resolved against issuer. For the CA, make_certificate
  // passes the certificate itself.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) throw std::runtime_error("certificate extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// Loopback names, and the program's built-in host names so that tests can send those hosts'
// connections to a local server.
std::string server_names() {
  std::string origin_host = build::DEFAULT_SERVER_ORIGIN;
  if (const auto scheme = origin_host.find("://"); scheme != std::string::npos) {
    origin_host.erase(0, scheme + 3);
  }
  origin_host = origin_host.substr(0, origin_host.find_first_of(":/"));
  return "DNS:localhost,IP:127.0.0.1,IP:0:0:0:0:0:0:0:1,DNS:" +
         std::string(build::UPDATE_DOWNLOAD_HOST) + ",DNS:" + origin_host;
}

X509* make_certificate(EVP_PKEY* key, const char* common_name, long serial, X509* issuer,
                       EVP_PKEY* issuer_key) {
  X509* cert = X509_new();
  // The value 2 means X.509 version 3, which the extensions added below require.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // Validity starts one hour in the past, so small clock differences don't make the certificate
  // not-yet-valid. It expires after seven days.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 7L * 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  // With no issuer, the certificate names itself as issuer and is therefore self-signed.
  X509_set_issuer_name(cert, issuer != nullptr ? X509_get_subject_name(issuer) : name);
  X509* signer = issuer != nullptr ? issuer : cert;
  if (issuer == nullptr) {
    add_extension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_extension(cert, signer, NID_subject_key_identifier, "hash");
  } else {
    add_extension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert, signer, NID_key_usage, "critical,digitalSignature");
    add_extension(cert, signer, NID_ext_key_usage, "serverAuth");
    add_extension(cert, signer, NID_subject_alt_name, server_names().c_str());
  }
  // For the CA, issuer_key is its own key; for the server certificate, it is the CA's key.
  X509_sign(cert, issuer_key, EVP_sha256());
  return cert;
}

TestCertificates generate() {
  TestCertificates out;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/albumeer-test-ca-XXXXXX";
  // mkdtemp replaces the XXXXXX inside pattern's buffer, so afterwards pattern holds the created
  // folder's path.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  out.directory = pattern;

  EVP_PKEY* ca_key = EVP_EC_gen("P-256");
  EVP_PKEY* server_key = EVP_EC_gen("P-256");
  if (ca_key == nullptr || server_key == nullptr) throw std::runtime_error("key generation");
  X509* ca = make_certificate(ca_key, "Albumeer Test CA", 1, nullptr, ca_key);
  // Serial 2 keeps it distinct from the CA's serial 1.
  X509* server = make_certificate(server_key, "localhost", 2, ca, ca_key);

  out.ca_file = out.directory + "/ca.pem";
  // Only the CA reaches disk, as ca_file; the server certificate and key are returned as PEM
  // strings.
  std::ofstream(out.ca_file) << to_pem(ca);
  out.server_cert_pem = to_pem(server);
  out.server_key_pem = to_pem(server_key);
  X509_free(server);
  X509_free(ca);
  EVP_PKEY_free(server_key);
  EVP_PKEY_free(ca_key);
  return out;
}

}  // namespace

const TestCertificates& TestCertificates::shared() {
  // As a function-local static, it is generated once, even with concurrent first calls; every
  // later call returns the same certificates.
  static const TestCertificates certificates = generate();
  // Removes the CA file and its folder when the process ends.
  struct Cleanup {
    std::string file, folder;
    ~Cleanup() {
      std::remove(file.c_str());
      rmdir(folder.c_str());
    }
  };
  // Built after certificates, so it is destroyed before them. It deletes ca.pem first because
  // rmdir only removes an empty folder.
  static const Cleanup cleanup{certificates.ca_file, certificates.directory};
  return certificates;
}

}  // namespace albumeer::testing
