#include "RawReply.h"

namespace lab {

RawReply RawReply::afterHead(std::string bytes)
{
    RawReply reply;
    reply.readUntil = "\r\n\r\n";
    reply.parts.push_back(std::move(bytes));
    return reply;
}

} // namespace lab
