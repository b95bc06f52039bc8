#include "platform/win32/mci_device.h"

// clang-format off
#include <windows.h>
#include <mmsystem.h>
// clang-format on

#include <chrono>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/wav_format.h"
#include "platform/win32/text.h"

namespace zubit {

namespace {

// The debug line: the file, what became of it, and why.
constexpr const wchar_t* kNotPlayed = L"not played";
constexpr const wchar_t* kNotClosed = L"not closed";
constexpr const wchar_t* kNoDevice = L"no sound device";
constexpr const wchar_t* kNotUtf8 = L"the name is not UTF-8";
// The longest text MCI gives for an error.
constexpr int kReasonLength = 256;

class File {
 public:
  explicit File(const std::wstring& name)
      : handle_(CreateFileW(
            name.c_str(), GENERIC_READ,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~File() {
    if (Opened()) CloseHandle(handle_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool Opened() const { return handle_ != INVALID_HANDLE_VALUE; }
  bool Size(uint64_t* size) const {
    LARGE_INTEGER value;
    if (!GetFileSizeEx(handle_, &value)) return false;
    *size = static_cast<uint64_t>(value.QuadPart);
    return true;
  }
  // Reads exactly `length` bytes at `offset`.
  bool ReadAt(uint64_t offset, void* buffer, DWORD length) const {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD read = 0;
    return ReadFile(handle_, buffer, length, &read, &at) && read == length;
  }

 private:
  HANDLE handle_;
};

// Why the file is no playable WAV file, or null when it is one (or cannot
// be read at all, which MCI then tells in its own words).
const char* WaveFileProblem(const std::wstring& name) {
  File file(name);
  uint64_t size = 0;
  if (!file.Opened() || !file.Size(&size)) return nullptr;
  return WavProblem(
      size,
      [&file](uint64_t offset, void* buffer, size_t length) {
        return file.ReadAt(offset, buffer, static_cast<DWORD>(length));
      },
      nullptr);
}

// Wine's own library tells its version; Windows' has no such function.
bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr &&
         GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

MCIERROR Send(MCIDEVICEID device, UINT command, DWORD_PTR flags,
              void* parameters) {
  return mciSendCommandW(device, command, flags,
                         reinterpret_cast<DWORD_PTR>(parameters));
}

}  // namespace

MciDevice::MciDevice()
    : MciDevice([](const std::wstring& line) {
        OutputDebugStringW((line + L"\n").c_str());
      }) {}

MciDevice::MciDevice(DebugLine debug_line)
    : debug_line_(std::move(debug_line)), under_wine_(UnderWine()) {
  // The first call into winmm loads the audio driver and, under wine,
  // connects to the sound server: a tenth of a second or more, better spent
  // now than on the first sound.
  waveOutGetNumDevs();
}

MciDevice::~MciDevice() { Close(); }

bool MciDevice::Open(const std::string& file_name) {
  // One sound at a time: a second open replaces the first.
  Close();
  file_name_ = file_name;
  std::wstring name;
  if (!WidenStrict(file_name_, &name)) {
    Report(kNotPlayed, kNotUtf8);
    return false;
  }
  // MCI opens the device with no sound device at all and fails only later,
  // out of sight, in its player thread; asked first, winmm says so.
  if (waveOutGetNumDevs() == 0) {
    Report(kNotPlayed, kNoDevice);
    return false;
  }
  if (const char* problem = WaveFileProblem(name)) {
    Report(kNotPlayed, Widen(problem));
    return false;
  }
  MCI_OPEN_PARMSW open{};
  open.lpstrDeviceType = L"waveaudio";
  open.lpstrElementName = name.c_str();
  // The device is the game's alone: not shareable.
  const DWORD_PTR flags = MCI_OPEN_TYPE | MCI_OPEN_ELEMENT;
  // A failed open may still fill in a device id: only success counts.
  if (const MCIERROR error = Send(0, MCI_OPEN, flags, &open); error != 0) {
    Report(kNotPlayed, MciReason(error));
    return false;
  }
  device_ = open.wDeviceID;
  return true;
}

void MciDevice::Play(bool to_end) {
  // An open that failed has said why already.
  if (device_ == 0) return;
  MCI_PLAY_PARMS play{};
  played_ = std::chrono::steady_clock::now();
  if (const MCIERROR error =
          Send(device_, MCI_PLAY, to_end ? MCI_WAIT : 0, &play);
      error != 0)
    Report(kNotPlayed, MciReason(error));
}

bool MciDevice::Status(unsigned long item, unsigned long long* value) const {
  MCI_STATUS_PARMS status{};
  status.dwItem = item;
  if (Send(device_, MCI_STATUS, MCI_STATUS_ITEM, &status) != 0) return false;
  *value = status.dwReturn;
  return true;
}

void MciDevice::AwaitFirstBuffer() const {
  // Wine's player thread opens the wave device after Play has returned and
  // starts it with its first buffer; a pause that comes before that buffer
  // is lost, and the sound plays on. So a Close right after Play first
  // waits, briefly, until the sound has a position or is over.
  const auto limit = std::chrono::steady_clock::now() + kFirstBufferLimit;
  unsigned long long mode = 0, position = 0;
  while (Status(MCI_STATUS_MODE, &mode) && LOWORD(mode) == MCI_MODE_PLAY &&
         Status(MCI_STATUS_POSITION, &position) && position == 0 &&
         std::chrono::steady_clock::now() < limit)
    Sleep(1);
}

void MciDevice::Silence() {
  // A pause silences at once. (Wine's stop, and its close of a playing
  // device, let the buffers already queued, up to two thirds of a second,
  // play out and wait for them.) A pause that fails finds nothing playing,
  // which is no fault.
  MCI_GENERIC_PARMS pause{};
  if (!under_wine_) {
    // On Windows a plain pause, until measurements there ask for more.
    Send(device_, MCI_PAUSE, 0, &pause);
    return;
  }
  // What follows was measured under wine (README, "Figures").
  AwaitFirstBuffer();
  unsigned long long before = 0, after = 0;
  Status(MCI_STATUS_POSITION, &before);
  if (Send(device_, MCI_PAUSE, 0, &pause) != 0) return;
  // Under wine a buffer that MCI's player thread hands over as the pause
  // comes (in a sound's first milliseconds, and every third of a second
  // after) starts the sound again, and it plays a whole buffer out. Paused
  // once more a little later, it stays silent. The resume between the two
  // pauses lets a millisecond or two through, so only closes that may have
  // met a new buffer take it: early ones, and ones the position shows.
  Sleep(static_cast<DWORD>(kRepauseDelay.count()));
  const bool early =
      std::chrono::steady_clock::now() - played_ < kRepauseWindow;
  if (!early && Status(MCI_STATUS_POSITION, &after) && after == before) return;
  Send(device_, MCI_RESUME, 0, &pause);
  Send(device_, MCI_PAUSE, 0, &pause);
}

void MciDevice::Close() {
  if (device_ == 0) return;
  Silence();
  MCI_GENERIC_PARMS close{};
  const MCIERROR error = Send(device_, MCI_CLOSE, 0, &close);
  // Whatever close says, the id is of no further use.
  device_ = 0;
  if (error != 0) Report(kNotClosed, MciReason(error));
}

void MciDevice::Report(const wchar_t* outcome, const std::wstring& reason) {
  if (!debug_line_) return;
  const std::wstring name = Widen(file_name_);
  debug_line_(L"zubit: \"" + name + L"\" " + outcome + L": " + reason);
}

std::wstring MciDevice::MciReason(unsigned long error) {
  wchar_t text[kReasonLength] = {};
  if (!mciGetErrorStringW(error, text, kReasonLength))
    return L"MCI error " + std::to_wstring(error);
  return text;
}

// Not yet read from the output: reports none, so a cue's window counts
// from its play.
std::optional<double> MciDevice::OutputDelay() { return std::nullopt; }

}  // namespace zubit
