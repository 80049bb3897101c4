// consumer.cpp - a program of a user of the installed library: the JSON of
// the file named by its argument, the size of its PNG chart and a missing
// file's failure, on standard output.
#include <dezadari/dezadari.h>

#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const dezadari::Result r = dezadari::read(argv[1]);
    std::cout << r.to_json();
    std::cout << "png " << (r.chart(dezadari::ImageFormat::png).size() > 1000 ? "made" : "missing") << "\n";
    try {
        (void)dezadari::read(std::string(argv[1]) + ".missing");
    } catch (const dezadari::Error& e) {
        std::cout << "missing " << (e.failure().kind == dezadari::FailureKind::file_not_found) << " " << e.what()
                  << "\n";
    }
    std::cout << "version " << dezadari::version() << "\n";
    return 0;
}
