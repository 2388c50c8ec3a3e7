#include "XMLParserEngin.h"

#include <cstdio>
#include <cstring>

namespace {

// Builds the tree from iksemel's SAX events. Unlike iks_tree, it refuses a second root element
// (whose tree iks_tree would leak) and unbalanced closing tags, and frees every partial tree.
struct TreeBuilder {
    iks* root = nullptr;
    iks* current = nullptr;
    bool rootComplete = false;

    ~TreeBuilder()
    {
        if (root != nullptr) iks_delete(root);
    }

    static int onTag(void* user, char* name, char** attributes, int type)
    {
        auto* builder = static_cast<TreeBuilder*>(user);
        if (type == IKS_CLOSE) {
            if (builder->current == nullptr || std::strcmp(iks_name(builder->current), name) != 0) return IKS_BADXML;
            builder->current = iks_parent(builder->current);
            builder->rootComplete = builder->current == nullptr;
            return IKS_OK;
        }
        if (builder->rootComplete) return IKS_BADXML;
        iks* node = builder->current != nullptr ? iks_insert(builder->current, name) : iks_new(name);
        if (node == nullptr) return IKS_NOMEM;
        if (builder->root == nullptr) builder->root = node;
        for (int i = 0; attributes != nullptr && attributes[i] != nullptr && attributes[i + 1] != nullptr; i += 2) {
            if (iks_insert_attrib(node, attributes[i], attributes[i + 1]) == nullptr) return IKS_NOMEM;
        }
        if (type == IKS_OPEN) {
            builder->current = node;
        } else if (builder->current == nullptr) {
            builder->rootComplete = true;
        }
        return IKS_OK;
    }

    static int onText(void* user, char* data, size_t length)
    {
        auto* builder = static_cast<TreeBuilder*>(user);
        if (builder->current == nullptr) return IKS_OK;  // text around the root
        return iks_insert_cdata(builder->current, data, length) != nullptr ? IKS_OK : IKS_NOMEM;
    }

    // The finished tree, taken over by the caller.
    iks* take()
    {
        iks* tree = root;
        root = nullptr;
        return tree;
    }
};

}  // namespace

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
    iRoot.reset();
    if (!iXMLData) return IKS_BADXML;
    TreeBuilder builder;
    iksparser* parser = iks_sax_new(&builder, TreeBuilder::onTag, TreeBuilder::onText);
    if (parser == nullptr) {
        iXMLData.reset();
        return IKS_NOMEM;
    }
    int error = iks_parse(parser, iXMLData.get(), std::strlen(iXMLData.get()), 1);
    iks_parser_delete(parser);
    iXMLData.reset();
    if (error == IKS_OK && !builder.rootComplete) error = IKS_BADXML;
    if (error == IKS_OK) iRoot.reset(builder.take());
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
