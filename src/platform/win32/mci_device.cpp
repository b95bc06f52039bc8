#include "platform/win32/mci_control.h"

// clang-format off
#include <windows.h>
#include <mmsystem.h>
// clang-format on

#include <chrono>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/win32/text.h"

namespace zubit {

namespace {

// The debug line: the file, what became of it, and why.
constexpr const wchar_t* kNotPlayed = L"not played";
constexpr const wchar_t* kNotStopped = L"not stopped";
constexpr const wchar_t* kNotClosed = L"not closed";
constexpr const wchar_t* kNotWave = L"not a WAV file";
constexpr const wchar_t* kCutShort = L"the WAV file is cut short";
constexpr const wchar_t* kNoSoundData = L"the WAV file holds no sound";
constexpr const wchar_t* kNoDevice = L"no sound device";
constexpr const wchar_t* kNotUtf8 = L"the name is not UTF-8";
constexpr const wchar_t* kNotWaveDevice = L"the device type is not waveaudio";
// A WAV file's chunks before its sound data are few; a file with more is
// taken for damaged.
constexpr int kMostChunks = 64;
// The longest text MCI gives for an error.
constexpr int kReasonLength = 256;

bool SameWord(const std::string& a, const char* b) {
  return lstrcmpiA(a.c_str(), b) == 0;
}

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

uint32_t Little32(const unsigned char* bytes) {
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
         static_cast<uint32_t>(bytes[3]) << 24;
}

// Why the file is no whole WAV file, or null when it is one (or cannot be
// read at all, which MCI then tells in its own words). A file whose sound
// data is shorter than its header says plays nothing rather than a part,
// as on the desktop build.
const wchar_t* WaveFileProblem(const std::wstring& name) {
  File file(name);
  uint64_t size = 0;
  if (!file.Opened() || !file.Size(&size)) return nullptr;
  unsigned char riff[12];
  if (!file.ReadAt(0, riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 ||
      std::memcmp(riff + 8, "WAVE", 4) != 0)
    return kNotWave;
  bool has_format = false;
  uint64_t offset = sizeof riff;
  for (int chunk = 0; chunk < kMostChunks; ++chunk) {
    unsigned char header[8];
    if (!file.ReadAt(offset, header, sizeof header)) return kNoSoundData;
    const uint32_t length = Little32(header + 4);
    const uint64_t end = offset + sizeof header + length;
    if (end > size) return kCutShort;
    if (std::memcmp(header, "fmt ", 4) == 0) {
      has_format = true;
    } else if (std::memcmp(header, "data", 4) == 0) {
      return has_format ? nullptr : kNoSoundData;
    }
    // Chunks start on even offsets.
    offset = end + (length & 1);
  }
  return kNoSoundData;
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

MciControl::MciControl()
    : MciControl([](const std::wstring& line) {
        OutputDebugStringW((line + L"\n").c_str());
      }) {}

MciControl::MciControl(DebugLine debug_line)
    : debug_line_(std::move(debug_line)), under_wine_(UnderWine()) {
  // The first call into winmm loads the audio driver and, under wine,
  // connects to the sound server: a tenth of a second or more, better spent
  // now than on the first sound.
  waveOutGetNumDevs();
}

MciControl::~MciControl() { Close(); }

// The control's look does not exist here, and MCI is never asked to notify:
// nothing is drawn and the game reads nothing back.
void MciControl::SetVisible(bool) {}
void MciControl::SetProperty52(bool) {}
void MciControl::SetNotify(bool) {}

void MciControl::SetWait(bool value) { wait_ = value; }
void MciControl::SetShareable(bool value) { shareable_ = value; }

void MciControl::SetDeviceType(const std::string& value) {
  device_type_ = value;
}

void MciControl::SetFileName(const std::string& value) { file_name_ = value; }

void MciControl::SetCommand(const std::string& value) {
  // Wait holds for this one command only.
  const bool wait = std::exchange(wait_, false);
  if (SameWord(value, "open")) {
    Open(wait);
  } else if (SameWord(value, "play")) {
    Play(wait);
  } else if (SameWord(value, "stop")) {
    Stop();
  } else if (SameWord(value, "close")) {
    Close();
  }
}

void MciControl::Open(bool wait) {
  // One sound at a time: a second "open" replaces the first.
  Close();
  if (!DeviceTypeIsWave()) return Report(kNotPlayed, kNotWaveDevice);
  std::wstring name;
  if (!WidenStrict(file_name_, &name)) return Report(kNotPlayed, kNotUtf8);
  // MCI opens the device with no sound device at all and fails only later,
  // out of sight, in its player thread; asked first, winmm says so.
  if (waveOutGetNumDevs() == 0) return Report(kNotPlayed, kNoDevice);
  if (const wchar_t* problem = WaveFileProblem(name))
    return Report(kNotPlayed, problem);
  MCI_OPEN_PARMSW open{};
  open.lpstrDeviceType = L"waveaudio";
  open.lpstrElementName = name.c_str();
  DWORD_PTR flags = MCI_OPEN_TYPE | MCI_OPEN_ELEMENT;
  if (wait) flags |= MCI_WAIT;
  if (shareable_) flags |= MCI_OPEN_SHAREABLE;
  // A failed open may still fill in a device id: only success counts.
  if (const MCIERROR error = Send(0, MCI_OPEN, flags, &open); error != 0)
    return Report(kNotPlayed, MciReason(error));
  device_ = open.wDeviceID;
}

void MciControl::Play(bool wait) {
  // An open that failed has said why already.
  if (device_ == 0) return;
  MCI_PLAY_PARMS play{};
  played_ = std::chrono::steady_clock::now();
  if (const MCIERROR error =
          Send(device_, MCI_PLAY, wait ? MCI_WAIT : 0, &play);
      error != 0)
    Report(kNotPlayed, MciReason(error));
}

bool MciControl::Status(unsigned long item, unsigned long long* value) const {
  MCI_STATUS_PARMS status{};
  status.dwItem = item;
  if (Send(device_, MCI_STATUS, MCI_STATUS_ITEM, &status) != 0) return false;
  *value = status.dwReturn;
  return true;
}

void MciControl::AwaitFirstBuffer() const {
  // Wine's player thread opens the wave device after "play" has returned
  // and starts it with its first buffer; a pause that comes before that
  // buffer is lost, and the sound plays on. So a "close" right after "play"
  // first waits, briefly, until the sound has a position or is over.
  const auto limit = std::chrono::steady_clock::now() + kFirstBufferLimit;
  unsigned long long mode = 0, position = 0;
  while (Status(MCI_STATUS_MODE, &mode) && LOWORD(mode) == MCI_MODE_PLAY &&
         Status(MCI_STATUS_POSITION, &position) && position == 0 &&
         std::chrono::steady_clock::now() < limit)
    Sleep(1);
}

void MciControl::Silence() {
  // A pause silences at once, on Windows and on wine alike. Wine's stop, and
  // its close of a playing device, let the buffers already queued (up to
  // two thirds of a second) play out, and wait for them. A pause that fails
  // finds nothing playing, which is no fault.
  AwaitFirstBuffer();
  unsigned long long before = 0, after = 0;
  Status(MCI_STATUS_POSITION, &before);
  MCI_GENERIC_PARMS pause{};
  if (Send(device_, MCI_PAUSE, 0, &pause) != 0 || !under_wine_) return;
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

void MciControl::Stop() {
  if (device_ == 0) return;
  Silence();
  MCI_GENERIC_PARMS stop{};
  if (const MCIERROR error = Send(device_, MCI_STOP, 0, &stop); error != 0)
    Report(kNotStopped, MciReason(error));
}

void MciControl::Close() {
  if (device_ == 0) return;
  Silence();
  MCI_GENERIC_PARMS close{};
  const MCIERROR error = Send(device_, MCI_CLOSE, 0, &close);
  // Whatever close says, the id is of no further use.
  device_ = 0;
  if (error != 0) Report(kNotClosed, MciReason(error));
}

bool MciControl::DeviceTypeIsWave() const {
  // An empty type lets the file choose, and a WAV file means the wave
  // device.
  return device_type_.empty() || SameWord(device_type_, kDeviceType);
}

void MciControl::Report(const wchar_t* outcome, const std::wstring& reason) {
  if (!debug_line_) return;
  const std::wstring name = Widen(file_name_);
  debug_line_(L"zubit: \"" + name + L"\" " + outcome + L": " + reason);
}

std::wstring MciControl::MciReason(unsigned long error) {
  wchar_t text[kReasonLength] = {};
  if (!mciGetErrorStringW(error, text, kReasonLength))
    return L"MCI error " + std::to_wstring(error);
  return text;
}

}  // namespace zubit
