// The "new launcher" that the replacement test serves as the update: when
// started, it writes "started <its own path>" into started.txt beside itself.
#include <windows.h>

#include <cstdio>
#include <string>

int main() {
    wchar_t module[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, module, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
        return 1;
    }
    std::wstring self(module, n);
    const std::wstring marker = self.substr(0, self.find_last_of(L'\\') + 1) + L"started.txt";
    FILE* file = _wfopen(marker.c_str(), L"wb");
    if (file == nullptr) {
        return 1;
    }
    std::fwprintf(file, L"started %ls\n", self.c_str());
    std::fclose(file);
    return 0;
}
