// Device facts of a Linux machine, all readable without administrator rights except the raw
// SMBIOS table, which is used when it is readable.

#include <sys/stat.h>

#include <cstdio>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "service/device_facts.h"
#include "util/text.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kSmbiosTableLimit = 65536 - 8;
constexpr std::size_t kSmallFileLimit = 4096;

// Reads at most `limit` bytes of a file; nothing when it cannot be opened or read.
std::optional<std::string> ReadFileBytes(const fs::path& path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string data(limit + 1, '\0');
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    if (in.bad()) return std::nullopt;
    data.resize(static_cast<std::size_t>(in.gcount()));
    return data;
}

// A one-line text file of sysfs or /etc, without its line break; nothing when unreadable or
// empty.
std::optional<std::u16string> ReadLine(const fs::path& path) {
    std::optional<std::string> data = ReadFileBytes(path, kSmallFileLimit);
    if (!data) return std::nullopt;
    const std::size_t end = data->find('\n');
    std::u16string line = TrimWhitespace(FromUtf8(std::string_view(*data).substr(0, end)));
    if (line.empty()) return std::nullopt;
    return line;
}

std::u16string ReadLineOrEmpty(const fs::path& path) {
    return ReadLine(path).value_or(u"");
}

const fs::path kDmiFolder = "/sys/class/dmi/id";

class LinuxDeviceFacts final : public DeviceFacts {
public:
    std::u16string ProcessorSignature() override {
#if defined(__x86_64__) || defined(__i386__)
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return {};
        if (eax == 0 && edx == 0) return {};
        char text[17];
        std::snprintf(text, sizeof text, "%08X%08X", edx, eax);
        return FromUtf8(std::string_view(text, 16));
#else
        return {};
#endif
    }

    // Boards without cpuid often publish a serial in the processor listing.
    std::u16string QueryProcessorId() override {
        std::ifstream in("/proc/cpuinfo");
        std::string line;
        for (int count = 0; count < 4096 && std::getline(in, line); ++count) {
            const std::size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::u16string name = TrimWhitespace(FromUtf8(line.substr(0, colon)));
            if (ToLowerCopy(name) == u"serial")
                return TrimWhitespace(FromUtf8(line.substr(colon + 1)));
        }
        return {};
    }

    std::u16string StoredProcessorId() override {
        return ReadLineOrEmpty("/sys/devices/soc0/serial_number");
    }

    std::u16string MachineGuid() override {
        if (auto id = ReadLine("/etc/machine-id")) return *id;
        return ReadLineOrEmpty("/var/lib/dbus/machine-id");
    }

    // The kernel exposes the structure table alone; the header that the firmware-table interface
    // puts in front (with the table length) is added so that one walker reads both.
    std::string SmbiosTable() override {
        std::optional<std::string> table =
            ReadFileBytes("/sys/firmware/dmi/tables/DMI", kSmbiosTableLimit);
        if (!table || table->empty() || table->size() > kSmbiosTableLimit) return {};
        std::optional<std::string> entry =
            ReadFileBytes("/sys/firmware/dmi/tables/smbios_entry_point", 64);
        unsigned char major = 0, minor = 0;
        if (entry && entry->size() >= 8 && entry->compare(0, 4, "_SM_") == 0) {
            major = static_cast<unsigned char>((*entry)[6]);
            minor = static_cast<unsigned char>((*entry)[7]);
        } else if (entry && entry->size() >= 9 && entry->compare(0, 5, "_SM3_") == 0) {
            major = static_cast<unsigned char>((*entry)[7]);
            minor = static_cast<unsigned char>((*entry)[8]);
        }
        const auto length = static_cast<std::uint32_t>(table->size());
        std::string raw;
        raw.reserve(8 + table->size());
        raw.push_back('\0');
        raw.push_back(static_cast<char>(major));
        raw.push_back(static_cast<char>(minor));
        raw.push_back('\0');
        for (int shift = 0; shift < 32; shift += 8) {
            raw.push_back(static_cast<char>((length >> shift) & 0xFF));
        }
        raw += *table;
        return raw;
    }

    // The UUID of the file system mounted at "/", found among the system's by-uuid links.
    std::u16string VolumeSerial() override {
        struct stat root {};
        if (::stat("/", &root) != 0) return {};
        const std::optional<fs::path> source = RootMountSource();
        std::error_code error;
        fs::directory_iterator it("/dev/disk/by-uuid", error);
        int visited = 0;
        for (; !error && it != fs::directory_iterator() && visited < 1024;
             it.increment(error), ++visited) {
            struct stat device {};
            const fs::path link = it->path();
            if (::stat(link.c_str(), &device) != 0 || !S_ISBLK(device.st_mode)) continue;
            bool match = device.st_rdev == root.st_dev;
            if (!match && source) {
                std::error_code ignored;
                match = fs::equivalent(link, *source, ignored);
            }
            if (match) return FromUtf8(link.filename().string());
        }
        return {};
    }

    std::u16string HardwareValue() override {
        const std::u16string vendor = ReadLineOrEmpty(kDmiFolder / "board_vendor");
        const std::u16string board = ReadLineOrEmpty(kDmiFolder / "board_name");
        if (vendor.empty() || board.empty()) return vendor + board;
        return vendor + u" " + board;
    }

    std::optional<std::u16string> DeviceNameFirst() override {
        return ReadLine(kDmiFolder / "sys_vendor");
    }

    std::optional<std::u16string> DeviceNameSecond() override {
        return ReadLine(kDmiFolder / "product_name");
    }

private:
    // The device named as the source of the "/" mount (fifth field is the mount point, the
    // source follows the " - " separator and the file-system type).
    static std::optional<fs::path> RootMountSource() {
        std::ifstream in("/proc/self/mountinfo");
        std::string line;
        for (int count = 0; count < 4096 && std::getline(in, line); ++count) {
            std::istringstream fields(line);
            std::string id, parent, numbers, mountRoot, mountPoint;
            fields >> id >> parent >> numbers >> mountRoot >> mountPoint;
            if (mountPoint != "/") continue;
            const std::size_t dash = line.find(" - ");
            if (dash == std::string::npos) continue;
            std::istringstream tail(line.substr(dash + 3));
            std::string type, source;
            tail >> type >> source;
            if (source.rfind("/dev/", 0) == 0) return fs::path(source);
        }
        return std::nullopt;
    }
};

}  // namespace

std::unique_ptr<DeviceFacts> CreateSystemDeviceFacts() {
    return std::make_unique<LinuxDeviceFacts>();
}
