#pragma once

// The M-Bus network of a project: a title and groups of meters that share one
// line setting; each group holds its meters (nodes), each node the values
// (variables) read from it. A parent owns its children: removing an element
// frees everything below it. Lists keep the order of insertion.
//
// The small numeric fields (indices, flags) are held as 32-bit integers so a
// value outside its table, as a hand-written file may hold, survives a read
// and a write unchanged and the checks can name it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kelvaro::core::mbus {

// Limits of the editor's text fields, in characters.
inline constexpr std::size_t kTitleMaxLength = 232;
inline constexpr std::size_t kDescrizioneMaxLength = 50;
inline constexpr std::size_t kF1UserMaxLength = 29;
inline constexpr std::size_t kF2ScaleMaxLength = 3;
inline constexpr std::size_t kF3FloorMaxLength = 4;
inline constexpr std::size_t kF4FlatMaxLength = 4;

// Address kinds (`Type_ID`).
inline constexpr std::int32_t kAddressPrimary = 1;
inline constexpr std::int32_t kAddressSecondary = 2;

// Label kinds (`Desc_or_Field`).
inline constexpr std::int32_t kLabelByDescription = 0;
inline constexpr std::int32_t kLabelByDataFields = 1;

// Value ranges the editor accepts.
inline constexpr std::int32_t kPrimaryAddressMin = 1;
inline constexpr std::int32_t kPrimaryAddressMax = 250;
inline constexpr std::uint32_t kSecondaryAddressMax = 99999999;
inline constexpr std::int32_t kTariffMax = 1048575;  // 0xFFFFF
inline constexpr std::int32_t kLengthMax = 191;      // 0xBF
inline constexpr std::int32_t kPositionMin = 1;
inline constexpr std::int32_t kPositionMax = 100;

// One value read from a meter.
struct TVariabile {
    bool Enable = false;          // only enabled variables go into the image
    std::string Desc;             // label in the editor; no length limit
    std::int32_t Type = 0;        // index into kTypeOfDataTexts
    std::int32_t Fun_Field = 0;   // index into kFunctionFieldTexts
    std::int32_t Dim = 0;         // index into kDataSizeTexts
    std::int32_t Unit = 0;        // 0..10
    std::uint32_t StoNumber = 0;  // storage number, whole 32-bit range
    std::int32_t Tariff = 0;      // 0..1048575
    std::int32_t VIFE = 0;        // index into kVifeTexts; 0 = none
    std::int32_t Length = 0;      // 0..191, meaningful when Dim is 7
    std::string VIF_ASCII;        // meaningful when Type is 21
    std::int32_t Position = 0;    // 1..100 in a by-position list; 0 = not set

    bool operator==(const TVariabile&) const = default;
};

// One meter.
struct TNodo {
    std::string Descrizione;              // label in the editor, max 50
    std::int32_t ID = 0;                  // primary address, 1..250
    std::int32_t Type_ID = kAddressPrimary;  // 1 = by ID, 2 = by Secondary_address
    std::uint32_t Secondary_address = 0;  // 0..99999999
    std::int32_t Send_SND_NKE = 0;        // flag 0/1
    std::int32_t Reset_App = 0;           // flag 0/1
    std::vector<std::unique_ptr<TVariabile>> variables;
    std::int32_t Desc_or_Field = kLabelByDescription;  // 0 = Descrizione, 1 = data fields
    std::string F1_User;                  // max 29
    std::string F2_Scale;                 // max 3
    std::string F3_Floor;                 // max 4
    std::string F4_Flat;                  // max 4
    std::int32_t Var_List_Type = 0;       // 0 = by type, 1 = by position

    // Appends a variable and returns it.
    TVariabile& addVariable(TVariabile variable);
    // Takes the variable out of the list and frees it; false when it is not
    // one of this node's variables.
    bool removeVariable(const TVariabile* variable);

    // Same fields and same variables (by value), in the same order.
    bool sameAs(const TNodo& other) const;
    TNodo clone() const;
};

// A group of meters on one line setting.
struct TBaud {
    std::int32_t Baudrate = 0;  // index into kBaudRateTexts
    std::int32_t Parity = 0;    // index into kParityTexts
    std::vector<std::unique_ptr<TNodo>> nodes;

    TNodo& addNode(TNodo node);
    bool removeNode(const TNodo* node);

    bool sameAs(const TBaud& other) const;
    TBaud clone() const;
};

// The whole network.
struct TMBusNetwork {
    std::string Title;  // max 232
    std::vector<std::unique_ptr<TBaud>> groups;

    TBaud& addGroup(std::int32_t baudrate, std::int32_t parity);
    bool removeGroup(const TBaud* group);
    // Removes every group with everything below it; the title stays.
    void clearGroups();

    bool sameAs(const TMBusNetwork& other) const;
    TMBusNetwork clone() const;
};

// Whether a group other than `modifying` already has this baud rate and
// parity. Pass nullptr when adding a group.
bool isLineSettingInUse(const TMBusNetwork& network, std::int32_t baudrate, std::int32_t parity,
                        const TBaud* modifying = nullptr);

// Whether a node of `group` with address kind 1, other than `modifying`,
// has this primary address.
bool isPrimaryAddressInUse(const TBaud& group, std::int32_t id, const TNodo* modifying = nullptr);

// Whether a node of `group` with address kind 2, other than `modifying`,
// has this secondary address.
bool isSecondaryAddressInUse(const TBaud& group, std::uint32_t secondaryAddress,
                             const TNodo* modifying = nullptr);

}  // namespace kelvaro::core::mbus
