#include "FakeCatalog.h"

#include "HelloFake.h"
#include "Lab.h"

#include <memory>

namespace lab {

void FakeCatalog::startAll(Lab& lab)
{
    lab.add(std::make_unique<HelloFake>(lab.ca()));
}

} // namespace lab
