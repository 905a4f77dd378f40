// The CPU the connected driver uses while the pen is idle: the driver record
// connects to a simulated board (both readers then wait in their reads), and
// the process's user and system time over ten seconds is printed.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/SteadyClock.h"
#include "support/FakeServices.h"
#include "app/DriverCore.h"
#include "app/DriverMessages.h"
#include "device/sim/SimulatedBoard.h"
#include "platform/Paths.h"

namespace {

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    char folder[] = "/tmp/qx-idle-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    const std::string dir = std::string(folder) + "/";
    std::FILE* catalogue = std::fopen((dir + "HidDevice.xml").c_str(), "wb");
    if (!catalogue) return 1;
    std::fputs("<Device><Item vid=\"2AB8\" pid=\"0303\" type=\"1\"/></Device>", catalogue);
    std::fclose(catalogue);

    qx::device::sim::SimulatedBus bus;
    qx::test::FakeDriverServices fakes;
    qx::test::SteadyClock clock;
    fakes.os.version = {6, 1, 7601, true, false};
    fakes.files.modulePath = std::u16string(dir.begin(), dir.end()) + u"QXHotkey.exe";
    {
        qx::app::DriverServices s{fakes.ui,      fakes.notices,  fakes.tray,          fakes.files,    fakes.registry,
                                  clock,         fakes.screen,   fakes.os,            fakes.hotkeyLibrary,
                                  fakes.netShare, fakes.rawInput, fakes.window,       fakes.settingDialog};
        qx::app::CDriverCore core(s, fakes.Hotkeys());
        core.AttachDeviceLink({bus, qx::device::NoDeviceLink().wireless, qx::device::NoDeviceLink().launcher,
                               qx::device::NoDeviceLink().calibrationView});
        bus.PlugBoard(*qx::device::sim::FindBoardModel("zn-fw52"));
        core.OnTimer(qx::app::kDetectionTimerId);
        // Reply, usage request, readers waiting; then each reader's first
        // idle read runs out (1 s) once, so that the first run of that path
        // (lazy symbol binding, first page faults) is not counted as idle
        // cost.
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        const int readers = core.Link().ActiveReaders();
        const double before = CpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const double used = CpuSeconds() - before;
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("{\"readers\": %d, \"seconds\": %.2f, \"cpu_seconds\": %.4f, \"cpu_percent\": %.3f}\n", readers,
                    wall, used, 100.0 * used / wall);
        core.Link().StopReaders();
    }
    std::remove((dir + "HidDevice.xml").c_str());
    rmdir(folder);
    return 0;
}
