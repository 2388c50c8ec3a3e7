/*
 * Sizes a reader's memory budget from the file's length and charges what it builds against that
 * budget.
 */
#include "ReadingBudget.h"

namespace fnd::plistnode {

ReadingBudget::ReadingBudget(std::size_t fileBytes)
    : limit_(saturatingSum(kBudgetPerFileByte * fileBytes, kBudgetBeyond)) {}

bool ReadingBudget::charge(std::uint64_t bytes) {
    // Nothing is charged on refusal, so charged_ never passes limit_ and the subtraction in allows
    // cannot wrap.
    if (!allows(bytes)) return false;
    charged_ += bytes;
    return true;
}

std::string ReadingBudget::refusal() const {
    return "reading it would take more than " + std::to_string(limit_) + " bytes of memory (" +
           std::to_string(kBudgetPerFileByte) + " per byte of the file and " + std::to_string(kBudgetBeyond >> 20) +
           " MiB)";
}

}  // namespace fnd::plistnode
