#include "CHashMap.h"

#include <iterator>

CHashMap::CHashMap() : m_pKeyValueList(std::make_unique<CKeyValueMap>()) {}

CHashMap::~CHashMap() = default;

int CHashMap::Add(const std::string& key, const std::string& value)
{
    return m_pKeyValueList->emplace(key, value).second ? 0 : -1;
}

int CHashMap::SetValue(const std::string& key, const std::string& value)
{
    auto found = m_pKeyValueList->find(key);
    if (found == m_pKeyValueList->end()) return -1;
    found->second = value;
    return 0;
}

int CHashMap::GetValue(const std::string& key, std::string& value) const
{
    auto found = m_pKeyValueList->find(key);
    if (found == m_pKeyValueList->end()) return -1;
    value = found->second;
    return 0;
}

bool CHashMap::IsExists(const std::string& key) const
{
    return m_pKeyValueList->count(key) != 0;
}

void CHashMap::Remove(const std::string& key)
{
    m_pKeyValueList->erase(key);
}

void CHashMap::RemoveAll()
{
    m_pKeyValueList->clear();
}

int CHashMap::GetCount() const
{
    return static_cast<int>(m_pKeyValueList->size());
}

int CHashMap::GetKeyValue(int index, std::string& key, std::string& value) const
{
    if (index < 0 || index >= GetCount()) return -1;
    auto entry = std::next(m_pKeyValueList->begin(), index);
    key = entry->first;
    value = entry->second;
    return 0;
}
