/*
 * Computes reference colours for overprinted spot inks with double-precision lcms2 transforms, and
 * builds a table-based RGB profile to use as an output. The constructor prepares the transforms,
 * and Evaluate then takes CMYK to XYZ, lays the spots over that backdrop in order, and converts
 * the result to the output space. Codes rounds those values to integers. Ready() must be true
 * before either is called, because evaluation uses the transforms without checking them.
 */
#include "accuracy/exact_model.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tavaccuracy {
namespace {

// The D50 white of the ICC connection space, used to turn a backdrop's XYZ into a fraction of
// white.
constexpr double kWhite[3] = {0.9642, 1.0, 0.8249};

// The caller closes the returned handle, which is null when lcms2 cannot read the bytes.
cmsHPROFILE Open(const std::vector<uint8_t>& icc) {
    return icc.empty() ? cmsCreate_sRGBProfile() : cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size()));
}

}  // namespace

struct ExactModel::Lcms {
    cmsHTRANSFORM toXYZ = nullptr;
    cmsHTRANSFORM fromXYZ = nullptr;
    cmsHTRANSFORM tint = nullptr;
    // Y of the tint profile at gray 1.0; coverage is measured relative to it.
    double paperY = 1.0;
    ~Lcms() {
        for (cmsHTRANSFORM t : {toXYZ, fromXYZ, tint})
            if (t) cmsDeleteTransform(t);
    }
};

// Failures are not thrown: a profile or transform that cannot be made leaves a null handle, which
// ends up as ready_ being false.
ExactModel::ExactModel(const std::vector<uint8_t>& processIcc, const std::vector<uint8_t>& outputIcc, int intent,
                       const std::vector<uint8_t>& tintIcc, std::vector<ExactSpot> spots)
    : lcms_(std::make_unique<Lcms>()), spots_(std::move(spots)) {
    cmsHPROFILE process = Open(processIcc);
    cmsHPROFILE output = Open(outputIcc);
    cmsHPROFILE xyz = cmsCreateXYZProfile();
    cmsHPROFILE tint = tintIcc.empty() ? nullptr : Open(tintIcc);
    // Without these flags lcms2 may replace the pipeline with a resampled approximation, or keep
    // the last pixel in a cache.
    constexpr cmsUInt32Number kExact = cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE;
    if (process && output && xyz) {
        // An output that is not gray is treated as three-channel RGB, so another colour space does
        // not fit the buffer format requested below.
        const bool gray = cmsGetColorSpace(output) == cmsSigGrayData;
        outputChannels_ = gray ? 1 : 3;
        lcms_->toXYZ = cmsCreateTransform(process, TYPE_CMYK_DBL, xyz, TYPE_XYZ_DBL, cmsUInt32Number(intent), kExact);
        lcms_->fromXYZ = cmsCreateTransform(xyz, TYPE_XYZ_DBL, output, gray ? TYPE_GRAY_DBL : TYPE_RGB_DBL,
                                            cmsUInt32Number(intent), kExact);
    }
    if (tint && xyz) {
        lcms_->tint = cmsCreateTransform(tint, TYPE_GRAY_DBL, xyz, TYPE_XYZ_DBL, INTENT_RELATIVE_COLORIMETRIC, kExact);
        if (lcms_->tint) {
            const double paper = 1.0;
            cmsCIEXYZ white;
            cmsDoTransform(lcms_->tint, &paper, &white, 1);
            lcms_->paperY = white.Y;
        }
    }
    // The tint transform is required only when there are spots, so a plain process conversion is
    // ready without a tint profile.
    ready_ = lcms_->toXYZ && lcms_->fromXYZ && (spots_.empty() || lcms_->tint);
    // The finished transforms no longer need the profiles, so these can be closed here on success
    // and failure alike.
    for (cmsHPROFILE p : {process, output, xyz, tint})
        if (p) cmsCloseProfile(p);
}

ExactModel::~ExactModel() = default;

// Expects four process values per pixel and, in tints, one value per spot with the pixels in
// sequence; the sizes are not checked.
std::vector<double> ExactModel::Evaluate(const std::vector<double>& process, const std::vector<double>& tints) const {
    const size_t pixels = process.size() / 4;
    std::vector<double> ink(process);
    for (double& v : ink) v *= 100.0;  // lcms2's floating-point CMYK is in percent
    std::vector<cmsCIEXYZ> xyz(pixels);
    cmsDoTransform(lcms_->toXYZ, ink.data(), xyz.data(), cmsUInt32Number(pixels));
    for (size_t i = 0; i < pixels && !spots_.empty(); ++i) {
        // Each spot prints on the result of those before it, so b carries the running backdrop and
        // the order of spots matters.
        double b[3] = {xyz[i].X, xyz[i].Y, xyz[i].Z};
        for (size_t s = 0; s < spots_.size(); ++s) {
            const double t = tints[i * spots_.size() + s];
            // The tint profile is gray, where 1 is bare paper, so a full tint of 1 is looked up as
            // gray 0.
            const double gray = 1.0 - t;
            cmsCIEXYZ printed;
            cmsDoTransform(lcms_->tint, &gray, &printed, 1);
            // Coverage is the luminance lost relative to paper: with paperY 1.0, a printed Y of
            // 0.25 gives 0.75. The clamp absorbs readings brighter than paper.
            const double coverage = std::clamp(1.0 - printed.Y / lcms_->paperY, 0.0, 1.0);
            const double sigma = std::clamp(spots_[s].solidity, 0.0, 1.0);
            for (int c = 0; c < 3; ++c) {
                const double solid = spots_[s].solidWords[c] / 32768.0;
                // Solidity mixes a transparent ink, which multiplies the backdrop, with an opaque
                // one, which hides it. For Y with b 0.5, solid 0.4 and sigma 0.25 this is 0.75 *
                // 0.5 * 0.4 + 0.25 * 0.4 = 0.25; at coverage 0.5 the next line then gives 0.375.
                const double ink = (1 - sigma) * b[c] * solid / kWhite[c] + sigma * solid;
                b[c] = (1 - coverage) * b[c] + coverage * ink;
            }
        }
        xyz[i] = {b[0], b[1], b[2]};
    }
    std::vector<double> out(pixels * outputChannels_);
    cmsDoTransform(lcms_->fromXYZ, xyz.data(), out.data(), cmsUInt32Number(pixels));
    for (double& v : out) v = std::clamp(v, 0.0, 1.0);
    return out;
}

std::vector<uint16_t> ExactModel::Codes(const std::vector<double>& process, const std::vector<double>& tints,
                                        uint32_t bits) const {
    const double top = bits == 8 ? 255.0 : 65535.0;
    std::vector<uint16_t> codes;
    // The values are already clamped to 0..1, so the code fits its width; halves round up, as in
    // 0.5 * 255 = 127.5 to 128.
    for (double v : Evaluate(process, tints)) codes.push_back(uint16_t(std::lround(v * top)));
    return codes;
}

std::vector<uint8_t> LutRgbOutputProfile() {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);

    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    // Set before the tables are written, since lcms2 chooses the tag type for them by profile
    // version.
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigDisplayClass);
    cmsSetColorSpace(profile, cmsSigRgbData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", "Tabulated RGB");
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);

    // The tables hold Lab as lcms2's pipelines do, L / 100, (a + 128) / 255, (b + 128) / 255;
    // each node is converted in double precision through the built-in sRGB.
    cmsPipeline* toLab = cmsPipelineAlloc(nullptr, 3, 3);
    cmsPipeline* fromLab = cmsPipelineAlloc(nullptr, 3, 3);
    {
        struct Cargo {
            cmsHTRANSFORM transform;
            bool toDevice;
        };
        // Called once per grid node with 16-bit coordinates; cargo selects the direction, and
        // returning TRUE continues the sampling.
        auto sample = [](const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) -> cmsInt32Number {
            const auto* c = static_cast<const Cargo*>(cargo);
            const auto word = [](double v) { return cmsUInt16Number(std::lround(std::clamp(v, 0.0, 1.0) * 65535.0)); };
            const double u[3] = {in[0] / 65535.0, in[1] / 65535.0, in[2] / 65535.0};
            if (c->toDevice) {
                const cmsCIELab value{u[0] * 100.0, u[1] * 255.0 - 128.0, u[2] * 255.0 - 128.0};
                double rgb[3];
                cmsDoTransform(c->transform, &value, rgb, 1);
                for (int i = 0; i < 3; ++i) out[i] = word(rgb[i]);
            } else {
                cmsCIELab value;
                cmsDoTransform(c->transform, u, &value, 1);
                out[0] = word(value.L / 100.0);
                // The offset makes room for negative values: a = 0 is stored as 128 / 255 * 65535
                // = 32896.
                out[1] = word((value.a + 128.0) / 255.0);
                out[2] = word((value.b + 128.0) / 255.0);
            }
            return TRUE;
        };
        constexpr cmsUInt32Number kExact = cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE;
        Cargo device{cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, kExact),
                     true};
        Cargo connection{
            cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, kExact), false};
        // Allocated without contents, then filled by the sampling calls below.
        cmsStage* deviceTable = cmsStageAllocCLut16bit(nullptr, 17, 3, 3, nullptr);
        cmsStage* connectionTable = cmsStageAllocCLut16bit(nullptr, 17, 3, 3, nullptr);
        cmsStageSampleCLut16bit(deviceTable, sample, &device, 0);
        cmsStageSampleCLut16bit(connectionTable, sample, &connection, 0);
        // The transforms serve only the sampling, so they can go once both tables are filled.
        cmsDeleteTransform(device.transform);
        cmsDeleteTransform(connection.transform);
        // Identity curves around each table: the tag types want them.
        for (auto [pipeline, table] : {std::pair{fromLab, deviceTable}, std::pair{toLab, connectionTable}}) {
            cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
            // The pipeline takes ownership of the table, so freeing the pipeline frees it too.
            cmsPipelineInsertStage(pipeline, cmsAT_END, table);
            cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
        }
    }
    cmsWriteTag(profile, cmsSigAToB0Tag, toLab);
    cmsWriteTag(profile, cmsSigBToA0Tag, fromLab);
    // Writing a tag stores a copy, so the pipelines are still ours to free.
    cmsPipelineFree(toLab);
    cmsPipelineFree(fromLab);

    cmsUInt32Number size = 0;
    // The first call only reports the size needed; the second fills the buffer.
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> icc(size);
    cmsSaveProfileToMem(profile, icc.data(), &size);
    cmsCloseProfile(profile);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    return icc;
}

}  // namespace tavaccuracy
