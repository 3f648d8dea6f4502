// Emits the instruction handlers and the six handler lists into the build directory.
#include <cstdio>
#include <cstdlib>
#include <string>

// Takes an output directory, which must already exist because fopen creates none, and a count of
// handler files; returns 2 when either is missing, 1 when a handler or list file cannot be opened.
int main(int argc, char** argv) {
    if (argc < 3) return 2;
    std::string dir = argv[1];
    int units = std::atoi(argv[2]);
    // A count of 3 gives cpu_handlers_0.cpp to cpu_handlers_2.cpp; zero or non-numeric text gives
    // none.
    for (int i = 0; i < units; i++) {
        FILE* f = std::fopen((dir + "/cpu_handlers_" + std::to_string(i) + ".cpp").c_str(), "w");
        if (!f) return 1;
        std::fputs("// generated\n", f);
        std::fclose(f);
    }
    FILE* f = std::fopen((dir + "/cpu_lists.cpp").c_str(), "w");
    if (!f) return 1;
    std::fputs("#include \"core/cpu.h\"\n", f);
    // Yields op_smalltbl_0_ff to op_smalltbl_5_ff, each a single entry with a null first field.
    for (int l = 0; l <= 5; l++) std::fprintf(f, "const handler_entry op_smalltbl_%d_ff[] = {{nullptr, 0, 0}};\n", l);
    std::fclose(f);
    f = std::fopen((dir + "/cpu_manifest.txt").c_str(), "w");
    if (f) std::fclose(f);
    return 0;
}
