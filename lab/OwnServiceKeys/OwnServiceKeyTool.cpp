// tivoro-own-service-keys CERTIFICATE_OUT PRIVATE_KEY_OUT
// Issues an RSA identity for the own service from the lab's CA and writes its certificate as a zlib
// stream of the DER bytes (the bundle's "zentravo.puk") and its private key as PEM (owner-only).

#include "LabCA.h"
#include "RsaIdentity.h"

#include <sys/stat.h>
#include <zlib.h>

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

namespace {

std::string compress(const std::string& bytes)
{
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                  static_cast<uLong>(bytes.size()), Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("cannot compress the certificate");
    out.resize(size);
    return out;
}

// Writes beside `path` and renames, so that a reader never sees half a file.
void writeFile(const std::string& path, const std::string& bytes, bool ownerOnly)
{
    const std::string partial = path + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (ownerOnly)
            chmod(partial.c_str(), S_IRUSR | S_IWUSR);
        out << bytes;
        out.close();
        if (!out)
            throw std::runtime_error("cannot write " + partial);
    }
    std::filesystem::rename(partial, path);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: tivoro-own-service-keys CERTIFICATE_OUT PRIVATE_KEY_OUT\n";
        return 2;
    }
    try {
        lab::LabCA ca;
        const lab::RsaIdentity identity = ca.issueRsaIdentity("zentravo", 2048);
        writeFile(argv[2], identity.material().privateKeyPem, true);
        writeFile(argv[1], compress(identity.material().certificateDer), false);
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "tivoro-own-service-keys: " << error.what() << "\n";
        return 1;
    }
}
