// The rows of a database's open batch, kept in a file beside it ("<file>-rows") until the batch
// is committed: each insert is copied into the file's shared memory map before it is reported, so
// it is in the system's page cache and survives a crash of the program, and the next open
// replays the rows of a batch the database had not committed. The log names its database by an
// id kept in the database's header, so a log left by a deleted file is never replayed into a new
// file of the same name.
//
// The file is grown ahead in large steps and its unused tail reads as zeros; a record's length is
// stored after its text, so a record cut short by a crash ends the log.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class RowLog {
public:
    RowLog() = default;
    ~RowLog();
    RowLog(const RowLog&) = delete;
    RowLog& operator=(const RowLog&) = delete;

    bool Open(const std::string& databasePath);  // creates the file when there is none
    bool IsOpen() const { return fd_ >= 0; }

    // What the file holds: the database id and batch number of its header (0 without one) and
    // the complete records after it.
    uint32_t DatabaseId() const { return databaseId_; }
    uint32_t Batch() const { return batch_; }
    std::vector<std::u16string> Records() const;

    bool Start(uint32_t databaseId, uint32_t batch);  // empties the log for a new batch
    bool Append(std::u16string_view sql);
    void Remove();  // the file goes away; the log is closed
    void Close();   // the file stays as it is

private:
    bool Reserve(size_t bytes);  // the file and its map hold at least `bytes`
    void Unmap();

    std::string path_;
    int fd_ = -1;
    uint32_t databaseId_ = 0, batch_ = 0;
    uint8_t* map_ = nullptr;  // the file's first `mapped_` bytes
    size_t mapped_ = 0;
    size_t end_ = 0;  // where the next record goes; 0 until Start
};
