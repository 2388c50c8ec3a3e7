#include "CHttpHeaderCollection.h"

bool CHttpHeaderCollection::Insert(const std::string& name, const std::string& value)
{
    return m_Headers.emplace(name, value).second;
}

std::string CHttpHeaderCollection::GetHeaderValue(const std::string& name) const
{
    const auto found = m_Headers.find(name);
    return found == m_Headers.end() ? std::string() : found->second;
}

bool CHttpHeaderCollection::Contains(const std::string& name) const
{
    return m_Headers.count(name) != 0;
}

void CHttpHeaderCollection::Clear()
{
    m_Headers.clear();
}

int CHttpHeaderCollection::Count() const
{
    return static_cast<int>(m_Headers.size());
}

CHttpHeaderCollection::const_iterator CHttpHeaderCollection::begin() const
{
    return m_Headers.begin();
}

CHttpHeaderCollection::const_iterator CHttpHeaderCollection::end() const
{
    return m_Headers.end();
}
