#pragma once
// Helpers shared by the core tests: a scratch folder and grids written as rows.

#include "matrix/umatr.h"
#include "runtime/string_grid.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace testutil {

using Rows = std::vector<std::vector<std::string>>;

// A fresh folder, removed with everything in it when the test ends.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "symmatrix-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string file(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

    // The names in the folder, for catching stray files.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_))
            names.push_back(entry.path().filename().string());
        return names;
    }

private:
    std::filesystem::path path_;
};

inline void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A grid of rows.size() rows and as many columns as the first row has.
inline symmatrix::StringGrid gridOf(const Rows& rows)
{
    const int cols = rows.empty() ? 1 : int(rows[0].size());
    symmatrix::StringGrid grid(cols, int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < int(rows[r].size()); ++c) grid.setText(c, r, rows[r][c]);
    return grid;
}

inline Rows rowsOf(const symmatrix::StringGrid& grid)
{
    Rows rows(std::size_t(grid.rowCount()));
    for (int r = 0; r < grid.rowCount(); ++r)
        for (int c = 0; c < grid.colCount(); ++c) rows[std::size_t(r)].push_back(grid.text(c, r));
    return rows;
}

// The message a save of grid to path fails with, or "" when it succeeds.
inline std::string saveError(const std::string& path, const symmatrix::StringGrid& grid)
{
    try {
        symmatrix::SaveMatrix(path, grid);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// Runs f in a child process and gives its exit code, or 100 plus the signal
// that ended it. With unprivileged, a child of root drops root's rights first,
// since permissions don't bind root.
inline int inChild(const std::function<int()>& f, bool unprivileged = false)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (unprivileged && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(90);
        ::_exit(f());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// A test name made of a case's rule: "a lone CR only separates" becomes
// "a_lone_CR_only_separates". For INSTANTIATE_TEST_SUITE_P's name generator.
struct RuleName {
    template <class Info> std::string operator()(const Info& info) const
    {
        std::string name;
        for (const char c : std::string(info.param.rule)) {
            const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
            if (plain) name += c;
            else if (!name.empty() && name.back() != '_') name += '_';
        }
        while (!name.empty() && name.back() == '_') name.pop_back();
        return name + "_" + std::to_string(info.index);
    }
};

} // namespace testutil
