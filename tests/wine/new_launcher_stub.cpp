// The "new launcher" that the replacement test serves as the update. When
// started it appends "started <its own path>" to started.txt beside itself,
// then behaves as stub_mode.txt beside it says:
//   healthy (also without the file): like a launcher whose window came up,
//     after a moment it creates the health marker the replacement script
//     named in VELMORA_UPDATE_MARKER (in the temporary folder), removes the
//     backup "<its own path>.old", runs on a few seconds and exits with 0;
//   exit1: exits at once with status 1, like a launcher that cannot start;
//   hang: neither reports nor ends, like a launcher stuck before its window.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string read_mode(const std::wstring& folder) {
    std::string mode = "healthy";
    FILE* file = _wfopen((folder + L"stub_mode.txt").c_str(), L"rb");
    if (file == nullptr) return mode;
    char buffer[32] = {};
    const std::size_t got = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    mode.assign(buffer, got);
    while (!mode.empty() && (mode.back() == '\n' || mode.back() == '\r' || mode.back() == ' ')) mode.pop_back();
    return mode;
}

void report_health(const std::wstring& self) {
    wchar_t name[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"VELMORA_UPDATE_MARKER", name, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    wchar_t temp[MAX_PATH];
    const DWORD temp_length = GetTempPathW(MAX_PATH, temp);
    if (temp_length == 0 || temp_length >= MAX_PATH) return;
    const std::wstring marker = std::wstring(temp, temp_length) + std::wstring(name, length);
    FILE* file = _wfopen(marker.c_str(), L"wb");
    if (file == nullptr) return;
    std::fputs("ok\n", file);
    std::fclose(file);
    DeleteFileW((self + L".old").c_str());
}

}  // namespace

int main() {
    wchar_t module[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, module, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
        return 1;
    }
    std::wstring self(module, n);
    const std::wstring folder = self.substr(0, self.find_last_of(L'\\') + 1);
    FILE* file = _wfopen((folder + L"started.txt").c_str(), L"ab");
    if (file == nullptr) {
        return 1;
    }
    std::fwprintf(file, L"started %ls\n", self.c_str());
    std::fclose(file);

    const std::string mode = read_mode(folder);
    if (mode == "exit1") return 1;
    if (mode == "hang") {
        Sleep(INFINITE);
        return 0;
    }
    Sleep(1500);
    report_health(self);
    Sleep(3000);
    return 0;
}
