#pragma once

#include "CWISPrRulesReader.h"

// The rules reader that also takes files whose root element is named `rules-v2`: the root is
// read as `rules`, and text after the closing `rules-v2` tag is dropped.
class CWISPrRulesReaderExt : public CWISPrRulesReader {
protected:
    bool VerfiyData(char* text) override;
};
