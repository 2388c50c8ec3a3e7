#pragma once

namespace lab {

class Lab;

// Every fake the `tivoro-lab` program runs. A new fake joins the lab with one line in
// startAll().
class FakeCatalog {
public:
    static void startAll(Lab& lab);
};

} // namespace lab
