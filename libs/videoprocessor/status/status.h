#pragma once
// The root of the status document, the element "State", and its text form.
#include "status/base_status.h"
#include "status/compositors.h"
#include "status/dcio.h"
#include "status/inputs.h"
#include "status/network.h"
#include "status/outputs.h"
#include "status/sensors.h"
#include "status/solar_info.h"
#include "xml/document.h"
#include "xml/schema.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace VpSts {

/// Result codes of the status document's Load and Save. The values are
/// fixed; Save returns a byte count instead of Ok.
struct ResultCode
{
    enum : int
    {
        Ok = 0,
        /// Load: no document (not well-formed, unreadable file), refused by
        /// the loaded schema, or no root element. Save: nothing written.
        Failed = -1,
    };
};

enum class ProductFamilyType : int
{
    QX3160 = 0,
    QX3060 = 1,
    QX2060 = 2,
    QX3250 = 3,
    QX3150 = 4,
    QX3050 = 5,
    QM4420 = 6, // this product
    QM4400 = 7,
    Unknown = 8, // text that names no product
};

inline constexpr EnumWord<ProductFamilyType> kProductFamilyWords[] = {
    {ProductFamilyType::QX3160, "QX-3160"}, {ProductFamilyType::QX3060, "QX-3060"},
    {ProductFamilyType::QX2060, "QX-2060"}, {ProductFamilyType::QX3250, "QX-3250"},
    {ProductFamilyType::QX3150, "QX-3150"}, {ProductFamilyType::QX3050, "QX-3050"},
    {ProductFamilyType::QM4420, "QM-4420"}, {ProductFamilyType::QM4400, "QM-4400"}};

struct SiliconIdWords
{
    uint32_t High = 0;
    uint32_t Low = 0;
};

class CStatus : public CBaseStatus
{
public:
    CStatus();
    CStatus(const CStatus&) = delete;
    CStatus& operator=(const CStatus&) = delete;

    CSensorList Sensors;
    CNetwork Network;
    CDCIO DCIO;
    CCompositorList Compositors;
    CInputList Inputs;
    COutputList Outputs;
    CSolarInfo SolarInfo;
    bool DSTActive = false;
    bool ResetRequired = false;
    std::string FirmwareVersion;
    std::string DisplayFirmwareVersion;
    std::string ErrorFlags = "0x0000000000000000";
    std::string TimeOfDay;
    std::string Uptime = "P0S";
    std::string ConfigurationTimestamp = "2000-01-01T00:00:00";
    std::string GUID;
    std::string SchemaVersion = "1.0";
    uint64_t TotalSystemMemoryKB = 100000;
    uint64_t FreeSystemMemoryKB = 100000;
    uint64_t TotalSystemStorageKB = 100000;
    uint64_t FreeSystemStorageKB = 100000;
    uint32_t HardwareID = 0;
    SiliconIdWords SiliconID;
    int32_t SerialNumber = 0;
    ProductFamilyType ProductFamily = ProductFamilyType::QX3060;

    // Empties the sensor, network, input and output lists, then reads the
    // children of `node`, whatever the root element is called.
    int Parse(xmlNodePtr node) override;
    int Write(xmlNodePtr node) override;

    // Read a document into this object: ResultCode::Ok, or Failed when the
    // text gives no document, the loaded schema rejects it or it has no root
    // element.
    int Load(const char* text, uint32_t length);
    int Load(const char* path);
    int Load(const std::vector<char>& data);

    // Write the document: the byte count, or ResultCode::Failed. The file is replaced only
    // when it has been written whole.
    int Save(const char* path);
    // Allocates the text with new[] (no terminating zero); the caller releases
    // it with delete[].
    int Save(char** buffer, uint32_t* length);
    int Save(std::stringstream* stream);

    // The whole document text, or empty on failure.
    std::string ToString();

    int UpdateSchema(const char* location);
    void ClearSchema();
    int Validate(xmlDocPtr doc);

    template <class V> void Members(V& v);

private:
    int LoadDocument(xmlDocPtr doc);
    // A new document "State" holding this status.
    vpxml::DocumentPtr NewDocument();

    vpxml::XmlSchema schema_;
};

} // namespace VpSts
