/// @file
/// Small system services: files, temporary names, dates, UUIDs, Base64 and float comparison.
#pragma once

#include <tessel/stream.h>
#include <tessel/string.h>

/// Where the offset of CASYS_fseek() counts from.
enum CA_FSeekOrigin : int {
    CA_FSeekOrigin_Start = 0,    ///< The start of the file.
    CA_FSeekOrigin_Current = 1,  ///< The current position.
    CA_FSeekOrigin_End = 2,      ///< The end of the file.
};

/// `fopen`.
/// @return A `FILE` for CASYS_fclose(); null on failure.
TESSEL_API void* CASYS_fopen(const char* path, const char* mode);
/// CASYS_fopen() with UTF-16 arguments.
TESSEL_API void* CASYS_wfopen(const CA_WChar* path, const CA_WChar* mode);
/// `fclose`.
TESSEL_API void CASYS_fclose(void* file);
/// `fflush`.
TESSEL_API void CASYS_fflush(void* file);
/// `fread`.
/// @return The number of elements read.
TESSEL_API unsigned int CASYS_fread(void* buffer, unsigned int size, unsigned int count,
                                    void* file);
/// `fwrite`.
/// @return The number of elements written.
TESSEL_API unsigned int CASYS_fwrite(const void* data, unsigned int size, unsigned int count,
                                     void* file);
/// `fseek`. From the current position and from the end, `offset` counts as a signed number.
/// @return 0 on success.
TESSEL_API int CASYS_fseek(void* file, unsigned int offset, CA_FSeekOrigin origin);
/// `ftell`; 0xFFFFFFFF on failure and for a position that does not fit.
TESSEL_API unsigned int CASYS_ftell(void* file);

/// Reads `size` bytes at `offset` and leaves the reader's position as it was.
/// @return A block that the caller releases with CA_FreeMemory(); null for an empty range, for one
///         that is not inside the stream, and on failure.
TESSEL_API unsigned char* CA_ReadStream(ICA_StreamReader* reader, unsigned int offset,
                                        unsigned int size);
/// Writes everything that `reader` holds to a file, and leaves the reader's position as it was.
/// The file is only touched once all bytes are read, so it may be the one behind the reader.
/// The bytes go to a new file beside the target, which takes the target's place and permissions
/// once all of them are there; so on failure (a full disk, say) the target is as it was.
/// @return 0 for a null or empty reader and on failure.
TESSEL_API int CA_SaveFile(ICA_StreamReader* reader, const char* path);
/// Copies a file. The copy takes the target's place as `CA_SaveFile` writes, so the target is left
/// as it was on any failure.
/// @return 0 on failure.
TESSEL_API int CA_CopyFile(const CA_WChar* source, const CA_WChar* target);
/// The same for paths in the local code page, which reach the system as the bytes given.
TESSEL_API int CA_CopyFile(const char* source, const char* target);

/// Six letters and digits from the system's random source; empty on failure.
TESSEL_API CCA_String CA_GenerateTempName();
/// The full path for a new temporary file, which is neither created nor looked for.
///
/// It lies in the folder that the environment variable `OFD_TEMP_DIR` names when `hint` is not null
/// and `hintLength` is positive; their values mean nothing else. Otherwise it lies in `TMPDIR`,
/// less any trailing separator, or in `/tmp`.
/// @return Empty on failure.
TESSEL_API CCA_String CA_GenerateAbsTempName(const char* hint, int hintLength);

/// A local date and time.
struct CCA_Datetime {
    unsigned short year;    ///< In full, such as 2024.
    unsigned short month;   ///< 1 to 12.
    unsigned short day;     ///< 1 to 31.
    unsigned short hour;    ///< 0 to 23.
    unsigned short minute;  ///< 0 to 59.
    unsigned short second;  ///< 0 to 60.
    int daylightSaving;     ///< Positive when in effect, 0 when not, negative when unknown.
};

/// The local time now.
TESSEL_API CCA_Datetime CA_GetSystemDateTime();
/// The local date, as in "2024-03-09".
TESSEL_API CCA_String CA_GetSystemDateString();
/// The local time with the offset in force, as in "2024-03-09T14:05:00+08:00". UTC is "-00:00".
TESSEL_API CCA_String CA_GetSystemDatetimeString();

/// A new time-based UUID (RFC 4122 version 1, with a random node) in 36 lower-case characters;
/// empty on failure.
TESSEL_API CCA_String UUIDGenerate();

/// Encodes `size` bytes as Base64 (RFC 4648), padded and without line breaks.
TESSEL_API CCA_String CA_Base64Encode(const unsigned char* data, int size);
/// Decodes Base64 up to the first character outside its alphabet, white space included.
/// @param text The encoded text.
/// @param length Its length; -1 means up to the terminator.
/// @return The bytes, which may include zeros.
TESSEL_API CCA_String CA_Base64Decode(const char* text, int length = -1);

/// 1 when `a - b` is above `tolerance`, -1 when it is below `-tolerance`, else 0 (a NaN too).
TESSEL_API int CA_FloatCompare(const float& a, const float& b, const float& tolerance);
/// 1 when CA_FloatCompare() gives 0, so a NaN equals everything.
TESSEL_API int CA_FloatEqual(const float& a, const float& b, const float& tolerance);

/// 1 for a hexadecimal digit of either case, else 0.
TESSEL_API int is_xdigit(char c);
/// 0: the library is built for little-endian machines only.
TESSEL_API int isbigendian();
