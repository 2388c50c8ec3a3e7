#include "XMLParserEngin.h"

#include <cstdio>
#include <cstring>

void XMLParserEngin::TreeDeleter::operator()(iks* node) const
{
    iks_delete(node);
}

XMLParserEngin::XMLParserEngin() = default;

XMLParserEngin::~XMLParserEngin() = default;

void XMLParserEngin::ConstructL()
{
    Reuse();
}

bool XMLParserEngin::XMLInterLoad(const char* text)
{
    iXMLData.reset();
    if (text == nullptr) text = "";
    const size_t length = std::strlen(text);
    iXMLData = std::make_unique<char[]>(length + 1);
    std::memcpy(iXMLData.get(), text, length + 1);
    return true;
}

bool XMLParserEngin::XMLFileLoad(const char* path)
{
    iXMLData.reset();
    if (path == nullptr) return false;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    bool read = false;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long size = std::ftell(file);
        if (size >= 0 && std::fseek(file, 0, SEEK_SET) == 0) {
            auto buffer = std::make_unique<char[]>(static_cast<size_t>(size) + 1);
            if (std::fread(buffer.get(), 1, static_cast<size_t>(size), file) == static_cast<size_t>(size)) {
                iXMLData = std::move(buffer);
                read = true;
            }
        }
    }
    std::fclose(file);
    return read;
}

int XMLParserEngin::ParserL()
{
    int error = IKS_OK;
    iRoot.reset();
    if (iXMLData) {
        iRoot.reset(iks_tree(iXMLData.get(), std::strlen(iXMLData.get()), &error));
        iXMLData.reset();
    } else {
        error = IKS_BADXML;
    }
    if (error != IKS_OK) iRoot.reset();
    return error;
}

NBElement XMLParserEngin::GetRootElement() const
{
    return iRoot.get();
}

const char* XMLParserEngin::GetElementID(NBElement node)
{
    return node ? iks_name(node) : nullptr;
}

ikstype XMLParserEngin::GetType(NBElement node)
{
    return node ? iks_type(node) : IKS_NONE;
}

NBElement XMLParserEngin::FirstChildElement(NBElement node)
{
    return node ? iks_first_tag(node) : nullptr;
}

NBElement XMLParserEngin::GetNextElement(NBElement node)
{
    return node ? iks_next_tag(node) : nullptr;
}

NBElement XMLParserEngin::FindChildElement(NBElement node, const char* name)
{
    return node && name ? iks_find(node, name) : nullptr;
}

const char* XMLParserEngin::GetData(NBElement node, const char* name)
{
    return node && name ? iks_find_cdata(node, name) : nullptr;
}

const char* XMLParserEngin::GetAttriute(NBElement node, const char* name)
{
    return node && name ? iks_find_attrib(node, name) : nullptr;
}

const char* XMLParserEngin::GetElementText(NBElement node)
{
    return node ? iks_cdata(iks_child(node)) : nullptr;
}

const char* XMLParserEngin::GetRawData(NBElement node)
{
    return node ? iks_string(iks_stack(node), node) : nullptr;
}

int XMLParserEngin::SaveToFile(const char* path) const
{
    if (!iRoot || path == nullptr) return -1;
    const char* text = iks_string(iks_stack(iRoot.get()), iRoot.get());
    if (text == nullptr) return -1;
    std::FILE* file = std::fopen(path, "wt");
    if (file == nullptr) return -1;
    const size_t length = std::strlen(text);
    const bool written = std::fwrite(text, 1, length, file) == length;
    const int closed = std::fclose(file);
    return written && closed == 0 ? 0 : -1;
}

void XMLParserEngin::Reuse()
{
    iRoot.reset();
    iXMLData.reset();
}
