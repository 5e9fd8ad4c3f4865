// The parts of the pipeline fixture that need POSIX: the helper driver over the discs of
// the RVKIT_VDRIVES setting, and the readers run as Linux tools through the shell.
#include <sys/wait.h>
#include <unistd.h>

#include <array>

#include "pipeline_support.h"

namespace rv::test {

namespace {

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

}  // namespace

int PipelineTest::StartOn(const std::vector<std::string>& discs) {
    std::string list;
    for (const auto& d : discs) list += (list.empty() ? "" : ":") + d;
    ::setenv("RVKIT_VDRIVES", list.c_str(), 1);
    EXPECT_EQ(RvInit(RV_TRANSPORT_HELPER, nullptr), 0);
    int count = 0;
    EXPECT_LE(RvScanDrives(&count, nullptr), 1);
    int handle = 0;
    EXPECT_EQ(RvGetDriveHandle("D:", &handle), 0);
    return handle;
}

std::string PipelineTest::Run(const std::string& command, int* exit_code) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf;
    size_t got;
    while ((got = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), got);
    const int rc = ::pclose(p);
    if (exit_code) *exit_code = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

bool PipelineTest::Have(const char* tool) {
    int rc = 0;
    Run(std::string("command -v ") + tool + " >/dev/null 2>&1", &rc);
    return rc == 0;
}

std::string PipelineTest::IsoinfoRead(const std::string& image, uint32_t start,
                                      const std::string& path, bool joliet) {
    return Run("isoinfo " + std::string(joliet ? "-J " : "") + "-T " + std::to_string(start) +
               " -i " + Quote(image) + " -x " + Quote(path + ";1") + " 2>/dev/null");
}

std::string PipelineTest::XorrisoList(const std::string& image, uint32_t start) {
    return Run("xorriso -abort_on NEVER -indev " + Quote(image) + " -load sbsector " +
               std::to_string(start) + " -find / -type f 2>/dev/null");
}

std::string PipelineTest::XorrisoRead(const std::string& image, uint32_t start,
                                      const std::string& path) {
    const std::string out = (dir_ / "xorriso_out").string();
    fs::remove(out);
    Run("xorriso -abort_on NEVER -osirrox on -indev " + Quote(image) + " -load sbsector " +
        std::to_string(start) + " -extract " + Quote(path) + " " + Quote(out) + " >/dev/null 2>&1");
    return ReadLocal(out);
}

std::string PipelineTest::PycdlibRead(const std::string& image, const std::string& path, bool udf,
                                      bool joliet) {
    const std::string out = (dir_ / "pycdlib_out").string();
    fs::remove(out);
    const std::string kw = udf ? "udf_path" : joliet ? "joliet_path" : "iso_path";
    const std::string script =
        "import pycdlib,sys\n"
        "i=pycdlib.PyCdlib()\n"
        "i.open(sys.argv[1])\n"
        "i.get_file_from_iso(sys.argv[2]," +
        kw +
        "=sys.argv[3])\n"
        "i.close()\n";
    const std::string py = (dir_ / "read.py").string();
    std::ofstream(py) << script;
    Run("/usr/bin/python3 " + Quote(py) + " " + Quote(image) + " " + Quote(out) + " " +
        Quote(path) + " 2>&1");
    return ReadLocal(out);
}

void PipelineTest::ExpectFilesReadBack(const std::string& image, uint32_t start,
                                       const std::map<std::string, std::string>& files) {
    const bool pycdlib = start == 0 && Have("/usr/bin/python3");
    for (const auto& [image_path, local] : files) {
        std::string p = image_path;
        for (char& ch : p) ch = ch == '\\' ? '/' : ch;
        const std::string want = ReadLocal(local);
        EXPECT_TRUE(SameBytes(IsoinfoRead(image, start, p), want)) << "isoinfo " << p;
        EXPECT_TRUE(SameBytes(XorrisoRead(image, start, p), want)) << "xorriso " << p;
        // Joliet names keep their version number.
        if (pycdlib) {
            EXPECT_TRUE(SameBytes(PycdlibRead(image, p + ";1"), want)) << "pycdlib " << p;
        }
    }
}

std::string PipelineTest::SevenZipRead(const std::string& image, const std::string& path) {
    std::string rel = path;
    while (!rel.empty() && rel[0] == '/') rel.erase(0, 1);
    return Run("7z e -so " + Quote(image) + " " + Quote(rel) + " 2>/dev/null");
}

}  // namespace rv::test
