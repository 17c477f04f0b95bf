#pragma once

// A boot loader link and a clock for tests of the automatic sequence and the
// windows. The link keeps a memory of the device: a write stores the file's
// bytes zero-padded to whole blocks, a read copies whole blocks back into the
// file. Each transfer keeps the link busy for a while of the fake clock.
// File names are UTF-8, as the real link takes them.

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/util/path_text.h"
#include "link/protocol.h"
#include "link/update/sequence_clock.h"
#include "link/update/update_link.h"

namespace kelvaro::test {

class FakeSequenceClock final : public link::SequenceClock {
public:
    void callAfter(int milliseconds, std::function<void()> action) override {
        due_ = now_ + milliseconds;
        action_ = std::move(action);
    }
    void cancel() override { action_ = nullptr; }
    link::LocalTime now() const override { return time; }
    std::int64_t monotonicMs() const override { return now_; }

    // Runs every call that falls due within the next milliseconds.
    void advance(std::int64_t milliseconds) {
        const std::int64_t target = now_ + milliseconds;
        while (action_ && due_ <= target) {
            now_ = due_;
            auto action = std::move(action_);
            action_ = nullptr;
            action();
        }
        now_ = target;
    }
    // Runs until nothing is pending (or the limit passes).
    void runAll(std::int64_t limit = 600000) {
        const std::int64_t end = now_ + limit;
        while (action_ && due_ <= end) {
            advance(due_ - now_);
        }
    }
    std::int64_t elapsed() const { return now_; }
    bool pending() const { return static_cast<bool>(action_); }

    link::LocalTime time{2026, 3, 7, 9, 5, 9, 45};

private:
    std::int64_t now_ = 0;
    std::int64_t due_ = 0;
    std::function<void()> action_;
};

class FakeUpdateLink final : public link::UpdateLink {
public:
    struct Call {
        std::string operation;  // "writeProgram", "readProgram", "writeExternal", ...
        int region = 0;
        std::uint32_t length = 0;
        std::string file;
    };

    explicit FakeUpdateLink(const FakeSequenceClock& clock) : clock_(clock) {}

    // --- script ---
    bool open = true;
    std::optional<std::uint32_t> word = 0x00048213;
    link::StartResult startResult = link::StartResult::Started;  // what write and read starts return
    bool failWrites = false;          // write transfers give up half way
    bool failReads = false;           // read transfers give up half way
    bool corruptReads = false;        // reads return a changed first byte
    std::int64_t transferTime = 200;          // fake milliseconds per transfer
    std::int64_t queryTime = 0;               // fake milliseconds per protection query
    // How a query without a word ended (none: NoAnswer).
    std::optional<link::ProtectionAnswer> failedAnswer;
    std::int32_t retryCount = 0;      // what retries() reports
    link::AckTimingFallback ackTiming;  // what ackTimingFallback() reports
    std::string openError = "Error accessing specified device: /dev/fake";
    int progress = 0;
    std::int32_t blocksSoFar = 0;     // what blockCount() reports while a transfer runs

    // --- record ---
    std::vector<Call> calls;
    int resets = 0;
    int queries = 0;
    int stops = 0;
    int cancels = 0;
    int testRequests = 0;
    // Device memory per (area, region) key.
    std::map<std::pair<int, int>, std::vector<std::uint8_t>> memory;

    bool portOpen() const override { return open; }
    std::int32_t state() const override {
        const_cast<FakeUpdateLink*>(this)->complete();
        return state_;
    }
    std::int32_t blockCount() const override { return state_ != 0 ? blocksSoFar : blocks_; }
    bool errorFlag() const override { return failed_; }
    int progressPercent() const override { return state_ == 0 ? 100 : progress; }
    bool transferFailed() const override { return failed_; }

    link::StartResult startProtectionQuery() override {
        if (state() != 0) return link::StartResult::Busy;
        ++queries;
        begin(10, [] {});
        busyUntil_ = clock_.elapsed() + queryTime;
        return link::StartResult::Started;
    }
    std::optional<std::uint32_t> protectionWord() const override { return state_ == 10 ? std::nullopt : word; }
    link::ProtectionAnswer protectionAnswer() const override {
        if (state_ == 10 || queries == 0) return link::ProtectionAnswer::Pending;
        if (word) return link::ProtectionAnswer::Answered;
        return failedAnswer.value_or(link::ProtectionAnswer::NoAnswer);
    }
    std::int32_t retries() const override { return retryCount; }
    std::string portError() const override { return open ? std::string() : openError; }
    link::AckTimingFallback ackTimingFallback() const override { return ackTiming; }

    link::StartResult startReadProgram(int region, std::uint32_t length, const std::string& file) override {
        return startRead("readProgram", 0, region, length, file);
    }
    link::StartResult startReadExternal(int region, std::uint32_t length, const std::string& file) override {
        return startRead("readExternal", 1, region, length, file);
    }
    link::StartResult startWriteProgram(int region, const std::string& file, std::uint32_t& length) override {
        return startWrite("writeProgram", 0, region, file, length);
    }
    link::StartResult startWriteExternal(int region, const std::string& file, std::uint32_t& length) override {
        return startWrite("writeExternal", 1, region, file, length);
    }
    link::StartResult startEraseExternal() override {
        if (state() != 0) return link::StartResult::Busy;
        calls.push_back({"erase", 0, 0, {}});
        begin(4, [] {});
        return link::StartResult::Started;
    }
    void requestReset() override { ++resets; }
    void cancel() override {
        ++cancels;
        state_ = 0;
        pending_ = nullptr;
    }
    void stopTransfer() override {
        ++stops;
        state_ = 0;
        pending_ = nullptr;
    }
    void sendTestRequest() override { ++testRequests; }

    // Makes the link busy until cancelled (for tests of stopping).
    void hang() { busyUntil_ = std::int64_t{1} << 40; }

private:
    link::StartResult startRead(const char* name, int area, int region, std::uint32_t length,
                                const std::string& file) {
        if (state() != 0) return link::StartResult::Busy;
        calls.push_back({name, region, length, file});
        if (startResult != link::StartResult::Started) return startResult;
        std::ofstream(core::util::pathFromUtf8(file), std::ios::binary | std::ios::trunc);
        // Length 0 reads the whole region, as the real link does.
        std::uint32_t bytesToRead = length;
        if (bytesToRead == 0) {
            const auto r = area == 0 ? link::programRegion(region) : link::externalRegion(region);
            bytesToRead = r ? r->size() : 0;
        }
        begin(5, [this, area, region, bytesToRead, file] {
            std::vector<std::uint8_t> bytes = memory[{area, region}];
            const std::size_t whole = (bytesToRead + 127) / 128 * 128;
            bytes.resize(whole, 0xFF);
            if (failReads) bytes.resize(whole / 2 / 128 * 128);
            if (corruptReads && !bytes.empty()) bytes[0] ^= 0x01;
            std::ofstream out(core::util::pathFromUtf8(file), std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            failed_ = failReads;
        });
        return link::StartResult::Started;
    }
    link::StartResult startWrite(const char* name, int area, int region, const std::string& file,
                                 std::uint32_t& length) {
        if (state() != 0) return link::StartResult::Busy;
        std::ifstream in(core::util::pathFromUtf8(file), std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        calls.push_back({name, region, static_cast<std::uint32_t>(bytes.size()), file});
        if (!in && !in.eof()) return link::StartResult::FileError;
        if (startResult != link::StartResult::Started) return startResult;
        length = static_cast<std::uint32_t>(bytes.size());
        begin(6, [this, area, region, bytes]() mutable {
            bytes.resize((bytes.size() + 127) / 128 * 128, 0);
            if (failWrites) bytes.resize(bytes.size() / 2 / 128 * 128);
            memory[{area, region}] = bytes;
            failed_ = failWrites;
        });
        return link::StartResult::Started;
    }
    void begin(int state, std::function<void()> done) {
        state_ = state;
        failed_ = false;
        blocks_ = 0;
        busyUntil_ = clock_.elapsed() + transferTime;
        pending_ = std::move(done);
    }
    void complete() {
        if (state_ != 0 && clock_.elapsed() >= busyUntil_) {
            if (pending_) pending_();
            pending_ = nullptr;
            state_ = 0;
        }
    }

    const FakeSequenceClock& clock_;
    std::int32_t state_ = 0;
    std::int32_t blocks_ = 0;
    bool failed_ = false;
    std::int64_t busyUntil_ = 0;
    std::function<void()> pending_;
};

}  // namespace kelvaro::test
