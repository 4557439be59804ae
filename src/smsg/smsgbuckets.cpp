/*
 * Keeps secure messages in append-only files, one per time bucket, with an in-memory index of the
 * bucket files. Storing a message checks it, appends header and payload, and only then adds an
 * index entry holding the record's offset; retrieving goes from such an entry back to the file. At
 * start the index is rebuilt by walking the files record by record, and expired files are deleted
 * on the way. Messages stored unscanned go to separate files and get no entry. Because records
 * carry no separator, the payload length in each header is what locates the next record.
 */
#include "smsg/smsgbuckets.h"

#include "util/logging.h"
#include "util/options.h"
#include "util/strencodings.h"
#include "util/time.h"

#include <boost/filesystem.hpp>
#include <xxhash.h>

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <unistd.h>

// Keyed by bucket time. Rebuilding takes cs_smsg around its accesses, whereas SecureMsgStore takes
// no lock of its own, so a caller sharing the map with other threads has to hold cs_smsg.
std::map<int64_t, SecMsgBucket> secMsgBuckets;

namespace fs = boost::filesystem;

namespace {

// Held while the fault function runs as well, so that function must not call
// SetSecMsgBucketWriteFault: the mutex is not recursive.
std::mutex csWriteFault;
std::function<bool()> writeFault;

// With no function set this gives false and writes go ahead normally.
bool WriteFaultNow() {
    std::lock_guard<std::mutex> lock(csWriteFault);
    return writeFault && writeFault();
}

// A directory that already exists is no error, so this can run before every write.
bool EnsureStoreDirectory() {
    const fs::path pathStore = SecMsgStoreDirectory();
    boost::system::error_code ec;
    fs::create_directories(pathStore, ec);
    if (ec) {
        DebugLogPrintf("Error: Failed to create directory %s - %s\n", pathStore.string().c_str(), ec.message().c_str());
        return false;
    }
    return true;
}

// The window in which a message may be filed or kept.
bool InTimeWindow(int64_t nTimestamp) {
    // Read once so that both limits refer to the same moment. Both are inclusive: a timestamp of
    // exactly now plus the leeway, or exactly now minus the retention, still passes.
    const int64_t nNow = GetUnixTime();
    if (nTimestamp > nNow + SMSG_TIME_LEEWAY) {
        DebugLogPrintf("Message > now.\n");
        return false;
    }
    if (nTimestamp < nNow - SMSG_RETENTION) {
        DebugLogPrintf("Message < SMSG_RETENTION.\n");
        return false;
    }
    return true;
}

// Appends one record at the end of the open file; on any failure the file is cut back to where the record began.
bool AppendRecord(FILE* file, const SecMsgHeader& header, const unsigned char* pPayload, uint32_t nPayload,
                  int64_t& nOffsetOut) {
    // The explicit seek is needed for the offset: where a file opened for appending first reports
    // its position is implementation-defined.
    if (fseek(file, 0, SEEK_END) != 0) {
        DebugLogPrintf("Error fseek failed: %s\n", strerror(errno));
        return false;
    }
    const long nOffset = ftell(file);
    if (nOffset < 0) {
        DebugLogPrintf("Error fseek failed: %s\n", strerror(errno));
        return false;
    }
    unsigned char hdr[SMSG_HDR_LEN];
    header.WriteHeader(hdr);
    bool fOk = fwrite(hdr, 1, SMSG_HDR_LEN, file) == SMSG_HDR_LEN;
    // Asked between header and payload, so a simulated failure leaves a half-written record and
    // exercises the cut below. ENOSPC makes it look like a full disk in the log.
    if (fOk && WriteFaultNow()) {
        errno = ENOSPC;
        fOk = false;
    }
    if (fOk && nPayload > 0) fOk = fwrite(pPayload, 1, nPayload, file) == nPayload;
    // fwrite may have filled only the stdio buffer; flushing here brings a write error out while
    // the record can still be cut off.
    if (fOk) fOk = fflush(file) == 0;
    if (!fOk) {
        DebugLogPrintf("fwrite failed: %s\n", strerror(errno));
        // Whatever reached the file must go again, or every later record would follow a broken one.
        fflush(file);
        // Truncating follows the flush because bytes still buffered could otherwise be written
        // when the file is closed, after the cut.
        if (ftruncate(fileno(file), nOffset) != 0)
            DebugLogPrintf("Error truncating bucket file: %s\n", strerror(errno));
        return false;
    }
    // Set on success only, so a caller never receives the offset of a record that was cut off.
    nOffsetOut = nOffset;
    return true;
}

// Leaves the file at its start, which the rebuild relies on to read the first record without
// another seek. Gives -1 when the size cannot be found.
int64_t FileSize(FILE* file) {
    if (fseek(file, 0, SEEK_END) != 0) return -1;
    const long n = ftell(file);
    if (fseek(file, 0, SEEK_SET) != 0) return -1;
    return n;
}

bool EndsWith(const std::string& str, const std::string& strEnd) {
    return str.size() >= strEnd.size() && str.compare(str.size() - strEnd.size(), strEnd.size(), strEnd) == 0;
}

} // namespace

// Hashes the samples joined in the order the entries are iterated; timestamps and offsets do not
// enter. The change time moves on each call, even if the hash comes out the same. Call it after
// the entries change, or the stored hash describes the earlier set.
void SecMsgBucket::hashBucket() {
    if (secMsgVerbose) DebugLogPrintf("SecMsgBucket::hashBucket()\n");
    changeTime = GetUnixTime();
    std::vector<unsigned char> vchSamples;
    vchSamples.reserve(entries.size() * SMSG_SAMPLE_LEN);
    for (const SecMsgBucketEntry& entry : entries)
        vchSamples.insert(vchSamples.end(), entry.sample, entry.sample + SMSG_SAMPLE_LEN);
    hash = XXH32(vchSamples.data(), vchSamples.size(), SMSG_BUCKET_HASH_SEED);
    if (secMsgVerbose) DebugLogPrintf("Hashed %u messages, hash %u\n", static_cast<unsigned>(entries.size()), hash);
}

fs::path SecMsgStoreDirectory() { return GetDataDirectory(true) / SMSG_STORE_DIRECTORY_NAME; }

fs::path SecMsgBucketFilePath(int64_t nBucketTime) {
    return SecMsgStoreDirectory() / (std::to_string(nBucketTime) + SMSG_BUCKET_FILE_SUFFIX);
}

fs::path SecMsgLockedFilePath(int64_t nBucketTime) {
    return SecMsgStoreDirectory() / (std::to_string(nBucketTime) + SMSG_LOCKED_FILE_SUFFIX);
}

// An empty function switches the fault off again.
void SetSecMsgBucketWriteFault(std::function<bool()> fault) {
    std::lock_guard<std::mutex> lock(csWriteFault);
    writeFault = std::move(fault);
}

// Returns 0 when the message is stored and 1 otherwise, a duplicate included. The cheap checks
// come before the directory and the file are touched, and the index is updated last.
int SecureMsgStore(const SecMsgHeader& header, const unsigned char* pPayload, uint32_t nPayload, bool fHashBucket) {
    if (secMsgVerbose) DebugLogPrintf("SecureMsgStore()\n");
    if (pPayload == nullptr && nPayload > 0) {
        DebugLogPrintf("Error: null pointer to header or payload.\n");
        return 1;
    }
    if (header.nPayload != nPayload) {
        // The file is read back by the header's length; any other length would misalign every later record.
        DebugLogPrintf("Error: header states %u payload bytes, %u given.\n", header.nPayload, nPayload);
        return 1;
    }
    if (!EnsureStoreDirectory()) return 1;
    if (!InTimeWindow(header.timestamp)) return 1;

    unsigned char sample[SMSG_SAMPLE_LEN];
    SecMsgPayloadSample(pPayload, nPayload, sample);
    // The offset is not known yet at the duplicate check; AppendRecord fills it in before the
    // entry is inserted.
    SecMsgBucketEntry entry(header.timestamp, sample);
    const int64_t nBucketTime = SecMsgBucketTime(header.timestamp);
    // Creates the bucket if this is the first message for its time. The reference stays valid
    // while other buckets are added, since a map does not move its elements.
    SecMsgBucket& bucket = secMsgBuckets[nBucketTime];
    if (bucket.entries.count(entry) != 0) {
        DebugLogPrintf("Already have message.\n");
        if (secMsgVerbose) {
            DebugLogPrintf("nPayload: %u\n", nPayload);
            DebugLogPrintf("bucket: %" PRId64 "\n", nBucketTime);
            DebugLogPrintf("message ts: %" PRId64, header.timestamp);
            DebugLogPrintf(" sample %s\n", ToHexString(entry.sample).c_str());
        }
        return 1;
    }

    const fs::path pathFile = SecMsgBucketFilePath(nBucketTime);
    FILE* file = fopen(pathFile.string().c_str(), "ab");
    if (file == nullptr) {
        DebugLogPrintf("Error opening file: %s\n", strerror(errno));
        return 1;
    }
    const bool fWritten = AppendRecord(file, header, pPayload, nPayload, entry.offset);
    fclose(file);
    if (!fWritten) return 1;

    // Inserted only after AppendRecord reports success, so a failed write leaves no entry pointing
    // at a record that was cut off.
    bucket.entries.insert(entry);
    // A caller adding many messages can pass false and hash once at the end; until then the
    // bucket's hash and change time are out of date.
    if (fHashBucket) bucket.hashBucket();
    DebugLogPrintf("SecureMsg added to bucket %" PRId64 ".\n", nBucketTime);
    return 0;
}

// A payload longer than 32 bits can state is refused before the cast would shorten it. The
// header's own length field must still equal the vector's size, or the other overload refuses it.
int SecureMsgStore(const SecMsgHeader& msg, bool fHashBucket) {
    if (msg.vchPayload.size() > UINT32_MAX) return 1;
    return SecureMsgStore(msg, msg.vchPayload.data(), static_cast<uint32_t>(msg.vchPayload.size()), fHashBucket);
}

// Expects the file to stand at the start of a record and leaves it at the start of the next one.
// Returns 1 for a record, 0 at the end and -1 for a broken record or a read error. With a null
// pPayload the payload is skipped instead of read.
int SecMsgReadRecord(FILE* file, int64_t nFileSize, SecMsgHeader& header, std::vector<unsigned char>* pPayload) {
    const long nOffset = ftell(file);
    if (nOffset < 0) return -1;
    unsigned char hdr[SMSG_HDR_LEN];
    const size_t nRead = fread(hdr, 1, SMSG_HDR_LEN, file);
    // Fewer bytes than a header without a read error count as the end of the file, so a trailing
    // fragment of a header ends the walk like a clean end does.
    if (nRead != SMSG_HDR_LEN) {
        if (ferror(file)) {
            DebugLogPrintf("fread header failed: %s\n", strerror(errno));
            return -1;
        }
        return 0;
    }
    header.ReadHeader(hdr);
    // The length comes from the file, so it is limited here before it is used to size a buffer or
    // move the position.
    if (hdr[SMSG_OFFSET_VERSION] != SMSG_VERSION_MAJOR || header.nPayload > SMSG_MAX_MSG_WORST) {
        DebugLogPrintf("Broken record at offset %ld: version %u, payload %u.\n", nOffset,
                       static_cast<unsigned>(hdr[SMSG_OFFSET_VERSION]), header.nPayload);
        return -1;
    }
    // Needed because fseek can move beyond the end without failing, so a skipped payload would not
    // reveal that it is cut short. With 40 bytes left after the header and 60 stated, 40 < 60
    // gives -1. The casts keep the subtraction signed.
    if (nFileSize - nOffset - static_cast<int64_t>(SMSG_HDR_LEN) < static_cast<int64_t>(header.nPayload)) {
        DebugLogPrintf("Record at offset %ld runs past the end of the file.\n", nOffset);
        return -1;
    }
    if (pPayload == nullptr) {
        if (fseek(file, static_cast<long>(header.nPayload), SEEK_CUR) != 0) {
            DebugLogPrintf("fseek, strerror: %s.\n", strerror(errno));
            return -1;
        }
        return 1;
    }
    pPayload->resize(header.nPayload);
    if (fread(pPayload->data(), 1, header.nPayload, file) != header.nPayload) {
        DebugLogPrintf("fread data failed: %s\n", strerror(errno));
        return -1;
    }
    return 1;
}

// Finds the file from the entry's timestamp and the record from its offset. On success vchData
// holds header and payload in one piece; on failure it is left as it was and the result is 1.
int SecureMsgRetrieve(const SecMsgBucketEntry& entry, std::vector<unsigned char>& vchData) {
    if (secMsgVerbose) DebugLogPrintf("SecureMsgRetrieve() %" PRId64 ".\n", entry.timestamp);
    const fs::path pathFile = SecMsgBucketFilePath(SecMsgBucketTime(entry.timestamp));
    FILE* file = fopen(pathFile.string().c_str(), "rb");
    if (file == nullptr) {
        DebugLogPrintf("Error opening file: %s\nPath %s\n", strerror(errno), pathFile.string().c_str());
        return 1;
    }
    const int64_t nFileSize = FileSize(file);
    int nResult = 1;
    SecMsgHeader header;
    std::vector<unsigned char> vchPayload;
    // An offset equal to the file size gets past this test, but the read then meets the end,
    // returns 0 and takes the failure branch below.
    if (nFileSize < 0 || entry.offset < 0 || entry.offset > nFileSize ||
        fseek(file, static_cast<long>(entry.offset), SEEK_SET) != 0) {
        DebugLogPrintf("fseek, strerror: %s.\n", strerror(errno));
    } else if (SecMsgReadRecord(file, nFileSize, header, &vchPayload) != 1) {
        DebugLogPrintf("fread data failed: %s. Wanted %u bytes.\n", strerror(errno), header.nPayload);
    } else {
        vchData.resize(SMSG_HDR_LEN + vchPayload.size());
        header.WriteHeader(vchData.data());
        std::memcpy(vchData.data() + SMSG_HDR_LEN, vchPayload.data(), vchPayload.size());
        nResult = 0;
    }
    fclose(file);
    return nResult;
}

// Appends to the locked file of the message's bucket instead of the bucket file. There is no
// duplicate check and no index entry, so the same message can be stored here more than once and
// the record's offset is dropped.
int SecureMsgStoreUnscanned(const SecMsgHeader& header, const unsigned char* pPayload, uint32_t nPayload) {
    if (secMsgVerbose) DebugLogPrintf("SecureMsgStoreUnscanned()\n");
    if ((pPayload == nullptr && nPayload > 0) || header.nPayload != nPayload) {
        DebugLogPrintf("Error: null pointer to header or payload.\n");
        return 1;
    }
    if (!EnsureStoreDirectory()) return 1;
    if (!InTimeWindow(header.timestamp)) return 1;
    const fs::path pathFile = SecMsgLockedFilePath(SecMsgBucketTime(header.timestamp));
    FILE* file = fopen(pathFile.string().c_str(), "ab");
    if (file == nullptr) {
        DebugLogPrintf("Error opening file: %s\n", strerror(errno));
        return 1;
    }
    int64_t nOffset = 0;
    const bool fWritten = AppendRecord(file, header, pPayload, nPayload, nOffset);
    fclose(file);
    return fWritten ? 0 : 1;
}

// Reads the decimal number before the first underscore: "1700000000_01.dat" gives 1700000000. On
// failure nTime keeps its value.
bool SecMsgFileTime(const std::string& strFileName, int64_t& nTime) {
    const size_t nSep = strFileName.find('_');
    // 19 digits is the length of the largest int64_t, 9223372036854775807, so longer numbers are
    // refused outright.
    if (nSep == std::string::npos || nSep == 0 || nSep > 19) return false;
    int64_t n = 0;
    for (size_t i = 0; i < nSep; i++) {
        const char c = strFileName[i];
        if (c < '0' || c > '9') return false;
        // Tested before multiplying, as signed overflow is undefined. With n at 922337203685477580
        // a final 7 passes and gives the largest value, while a final 8 lowers the limit to
        // 922337203685477579 and is refused.
        if (n > (INT64_MAX - (c - '0')) / 10) return false;
        n = n * 10 + (c - '0');
    }
    nTime = n;
    return true;
}

// Calls fn for each unexpired bucket file until it returns false; stopping early still gives true,
// and false means the store directory is not there. nFiles is added to, not reset, and counts the
// expired and skipped .dat files reached too.
bool ForEachLiveBucketFile(int64_t nNow, unsigned int& nFiles,
                           const std::function<bool(const fs::path& path, int64_t nFileTime)>& fn) {
    const fs::path pathStore = SecMsgStoreDirectory();
    boost::system::error_code ec;
    if (!fs::is_directory(pathStore, ec)) {
        DebugLogPrintf("Message store directory does not exist.\n");
        return false;
    }
    // Removing while a directory is iterated is unspecified: the names are collected first.
    std::vector<fs::path> vFiles;
    // An error while listing ends this loop, and the names gathered up to then are still
    // processed.
    for (fs::directory_iterator it(pathStore, ec), end; !ec && it != end; it.increment(ec))
        if (fs::is_regular_file(it->status()) && it->path().extension() == ".dat") vFiles.push_back(it->path());
    for (const fs::path& path : vFiles) {
        const std::string strName = path.filename().string();
        if (secMsgVerbose) DebugLogPrintf("Processing file: %s.\n", strName.c_str());
        nFiles++;
        int64_t nFileTime = 0;
        // A .dat file whose name does not start with a time is counted but neither deleted nor
        // passed on.
        if (!SecMsgFileTime(strName, nFileTime)) continue;
        // Comes before the test for locked files, so those expire and are deleted as well. A
        // removal that fails is only logged, and the walk goes on.
        if (nFileTime < nNow - SMSG_RETENTION) {
            DebugLogPrintf("Dropping file %s, expired.\n", strName.c_str());
            boost::system::error_code ecRemove;
            if (!fs::remove(path, ecRemove) || ecRemove)
                DebugLogPrintf("Error removing bucket file %s, %s.\n", strName.c_str(), ecRemove.message().c_str());
            continue;
        }
        if (EndsWith(strName, "_wl.dat")) {
            if (secMsgVerbose) DebugLogPrintf("Skipping wallet locked file: %s.\n", strName.c_str());
            continue;
        }
        if (!fn(path, nFileTime)) break;
    }
    return true;
}

// Adds to whatever the index already holds rather than clearing it first. A store directory that
// does not exist also gives 0, with nothing loaded.
int SecureMsgBuildBucketSet() {
    if (secMsgVerbose) DebugLogPrintf("SecureMsgBuildBucketSet()\n");
    const int64_t nNow = GetUnixTime();
    unsigned int nFiles = 0;
    unsigned int nMessages = 0;
    if (!ForEachLiveBucketFile(nNow, nFiles, [&nMessages](const fs::path& path, int64_t nFileTime) {
            // Taken for one file at a time, so other threads waiting for cs_smsg can get in
            // between files.
            LOCK(cs_smsg);
            // The bucket is created before the file is opened, so an unreadable file still leaves
            // a bucket, empty if it is new, which is hashed below.
            SecMsgBucket& bucket = secMsgBuckets[nFileTime];
            FILE* file = fopen(path.string().c_str(), "rb");
            if (file == nullptr) {
                DebugLogPrintf("Error opening file: %s\n", strerror(errno));
            } else {
                const int64_t nFileSize = FileSize(file);
                SecMsgHeader header;
                while (nFileSize >= 0) {
                    const long nOffset = ftell(file);
                    // Both the end and a broken record stop this file, since nothing after a
                    // broken length can be located; entries found before it are kept. The payload
                    // was skipped, so the position is already at the next record when one is
                    // passed over.
                    if (SecMsgReadRecord(file, nFileSize, header, nullptr) != 1) break;
                    // A record of another bucket could never be read back by its entry: it is passed over.
                    if (header.nPayload < SMSG_SAMPLE_LEN || SecMsgBucketTime(header.timestamp) != nFileTime) continue;
                    // The sample is the start of the payload: seek back behind the header, read
                    // it, then seek to the next record. Payloads shorter than a sample were passed
                    // over above, as reading one would run into the record that follows.
                    unsigned char sample[SMSG_SAMPLE_LEN];
                    if (fseek(file, nOffset + static_cast<long>(SMSG_HDR_LEN), SEEK_SET) != 0 ||
                        fread(sample, 1, SMSG_SAMPLE_LEN, file) != SMSG_SAMPLE_LEN ||
                        fseek(file, nOffset + static_cast<long>(SMSG_HDR_LEN + header.nPayload), SEEK_SET) != 0) {
                        DebugLogPrintf("fread data failed: %s\n", strerror(errno));
                        break;
                    }
                    bucket.entries.insert(SecMsgBucketEntry(header.timestamp, sample, nOffset));
                }
                fclose(file);
            }
            bucket.hashBucket();
            nMessages += static_cast<unsigned int>(bucket.entries.size());
            if (secMsgVerbose)
                DebugLogPrintf("Bucket %" PRId64 " contains %u messages.\n", nFileTime,
                               static_cast<unsigned>(bucket.entries.size()));
            return true;
        }))
        return 0;
    unsigned int nBuckets = 0;
    {
        // The lock was released after each file, so it is taken again to read the map's size,
        // which includes buckets present before this call.
        LOCK(cs_smsg);
        nBuckets = static_cast<unsigned int>(secMsgBuckets.size());
    }
    DebugLogPrintf("Processed %u files, loaded %u buckets containing %u messages.\n", nFiles, nBuckets, nMessages);
    return 0;
}

// Writes into the caller's buffer and returns the same text as a string. Without a buffer, or when
// the time cannot be converted or does not fit, the result is empty.
std::string FormatTimeLocal(int64_t nTime, char* pBuffer, size_t nBufferSize) {
    if (pBuffer == nullptr || nBufferSize == 0) return "";
    const time_t t = static_cast<time_t>(nTime);
    struct tm tmLocal;
    pBuffer[0] = '\0';
    // strftime returns 0 when the text does not fit and leaves the buffer's contents unspecified,
    // hence the reset to an empty string.
    if (localtime_r(&t, &tmLocal) == nullptr || strftime(pBuffer, nBufferSize, "%Y-%m-%d %H:%M:%S %z", &tmLocal) == 0)
        pBuffer[0] = '\0';
    return pBuffer;
}

// Tries the units from the largest down and takes the first that fits: 1536 gives "1.50 KB" and
// 1023 gives "1023 bytes". The unit is chosen before rounding, so 1048575 shows as "1024.00 KB".
std::string FormatByteSize(uint64_t nBytes) {
    static constexpr struct {
        uint64_t nUnit;
        const char* pszFormat;
    } units[] = {{1ULL << 40, "%.2f TB"}, {1ULL << 30, "%.2f GB"}, {1ULL << 20, "%.2f MB"}, {1ULL << 10, "%.2f KB"}};
    char buf[64];
    for (const auto& unit : units) {
        if (nBytes >= unit.nUnit) {
            snprintf(buf, sizeof(buf), unit.pszFormat, static_cast<double>(nBytes) / static_cast<double>(unit.nUnit));
            return buf;
        }
    }
    return std::to_string(nBytes) + " bytes";
}
