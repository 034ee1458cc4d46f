// Makes a minisign key pair for update signatures: writes the secret key file (unencrypted,
// minisign's own format) to the given path, which must lie outside the source tree, and prints
// the public key as the configuration holds it: the base64 of the two-line public key file.
//
//   g++ -std=c++20 tools/update_keygen.cpp -lsodium -o /tmp/update_keygen && /tmp/update_keygen ~/keys/mireloquin.key
#include <sodium.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

std::string b64(const unsigned char* data, std::size_t len) {
    std::string out(sodium_base64_encoded_len(len, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), data, len, sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || sodium_init() < 0) {
        std::fprintf(stderr, "usage: update_keygen <secret key file>\n");
        return 2;
    }
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES], id[8];
    crypto_sign_keypair(pk, sk);
    randombytes_buf(id, sizeof id);

    std::string pub_bin = "Ed";
    pub_bin.append(reinterpret_cast<char*>(id), 8).append(reinterpret_cast<char*>(pk), sizeof pk);
    char id_hex[17];
    unsigned long long n = 0;
    for (int i = 7; i >= 0; --i) n = (n << 8) | id[i];
    std::snprintf(id_hex, sizeof id_hex, "%016llX", n);
    std::string pub_file = std::string("untrusted comment: minisign public key ") + id_hex + "\n" +
                           b64(reinterpret_cast<const unsigned char*>(pub_bin.data()), pub_bin.size()) + "\n";

    // Secret key: "Ed", kdf "\0\0" (none), checksum "B2", salt and limits zero, then key id,
    // secret key and BLAKE2b-256 of (algorithm, key id, secret key).
    std::string check_in = "Ed";
    check_in.append(reinterpret_cast<char*>(id), 8).append(reinterpret_cast<char*>(sk), sizeof sk);
    unsigned char checksum[32];
    crypto_generichash(checksum, sizeof checksum, reinterpret_cast<const unsigned char*>(check_in.data()), check_in.size(),
                       nullptr, 0);
    std::string sec_bin = std::string("Ed") + std::string(2, '\0') + "B2" + std::string(32 + 8 + 8, '\0');
    sec_bin.append(reinterpret_cast<char*>(id), 8).append(reinterpret_cast<char*>(sk), sizeof sk);
    sec_bin.append(reinterpret_cast<char*>(checksum), sizeof checksum);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << "untrusted comment: minisign secret key\n"
        << b64(reinterpret_cast<const unsigned char*>(sec_bin.data()), sec_bin.size()) << "\n";
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s\n", b64(reinterpret_cast<const unsigned char*>(pub_file.data()), pub_file.size()).c_str());
    return 0;
}
