// The per-draw costs of layered materials against bare baselines in the
// same program:
// - getHash of 6-layer materials against XXH3 over a buffer the size of the
//   bytes getHash encodes (goal: within 3x);
// - setUniforms with 60 values and 10 textures against a bare loop that
//   puts the same values into the context's uniform data and binds the same
//   textures (goal: within 1.5x).
// Materials are many and their values random, so caches and branch
// predictors cannot learn one.

#include <Vantrix/VxMaterialSamplerInfo.h>
#include <Vantrix/Shading/DiffuseMaterialLayer.h>
#include <Vantrix/Shading/FresnelLayer.h>
#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/Shading/VxMaterialLayerUniform.h>
#include <Vantrix/Shading/YDProgram.h>

#include <kernwell/KWHash128.h>

#include <rasterine/TextureHandle.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kMaterials = 256;
constexpr int kLayers = 6;

std::vector<std::unique_ptr<VxLayeredMaterial>>& materials()
{
    static std::vector<std::unique_ptr<VxLayeredMaterial>> all = [] {
        std::mt19937 rng(58);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::vector<std::unique_ptr<VxLayeredMaterial>> made;
        for (int m = 0; m < kMaterials; ++m) {
            auto material = std::make_unique<VxLayeredMaterial>();
            for (int l = 0; l < kLayers; ++l) {
                KWPtr<VxMaterialLayer> layer(rng() % 2 ? static_cast<VxMaterialLayer*>(new DiffuseMaterialLayer(l))
                                                       : new FresnelLayer(l));
                layer->onlyWhereOpaque = rng() % 2;
                material->appendLayer(layer);
                const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(material.get(), l);
                // Ten values per layer: 60 in all.
                for (const Tintwork::Uniform* v : {&u.diffuseIntensity, &u.diffuseAlpha, &u.specularIntensity,
                                                   &u.shininess, &u.roughness, &u.soften, &u.over, &u.occlusion,
                                                   &u.fresnelExponent})
                    material->addUniformValue(*v, unit(rng));
                material->addUniformValue(u.color, unit(rng), unit(rng), unit(rng), 1.0);
                // Ten textures in all: the main map of every layer, the mask of four.
                material->setTexture(u.textureMap, Rasterine::TextureHandle::wrap(1000 + m * 16 + l),
                                     KWMatrix44Tmpl<double>());
                if (l < 4)
                    material->setTexture(u.maskMap, Rasterine::TextureHandle::wrap(2000 + m * 16 + l),
                                         KWMatrix44Tmpl<double>());
            }
            made.push_back(std::move(material));
        }
        return made;
    }();
    return all;
}

void BM_LayeredMaterialGetHash(benchmark::State& state)
{
    auto& all = materials();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(all[i]->getHash());
        i = (i + 1) % all.size();
    }
}
BENCHMARK(BM_LayeredMaterialGetHash);

// What getHash encodes: per layer a layer hash, its ID and nine attribute
// hashes; eight environment attribute hashes, ten flags and an int (each
// value with its one-byte type mark).
void BM_XXH3OverTheEncodedBytes(benchmark::State& state)
{
    const std::size_t bytes = kLayers * (17 + 5 + 9 * 17) + 8 * 17 + 10 * 2 + 5;
    std::mt19937 rng(58);
    std::vector<std::vector<unsigned char>> buffers(kMaterials, std::vector<unsigned char>(bytes));
    for (auto& b : buffers)
        for (unsigned char& c : b)
            c = static_cast<unsigned char>(rng());
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(KWHashBytes(buffers[i].data(), buffers[i].size()));
        i = (i + 1) % buffers.size();
    }
}
BENCHMARK(BM_XXH3OverTheEncodedBytes);

void BM_SetUniforms60Values10Textures(benchmark::State& state)
{
    auto& all = materials();
    std::size_t i = 0;
    for (auto _ : state) {
        all[i]->setUniforms(nullptr);
        i = (i + 1) % all.size();
    }
}
BENCHMARK(BM_SetUniforms60Values10Textures);

void BM_BareUploadLoop(benchmark::State& state)
{
    struct Upload {
        std::vector<std::pair<Tintwork::UniformNode*, Tintwork::Value>> values;
        std::vector<std::pair<Tintwork::Sampler, unsigned>> textures;
    };
    std::vector<Upload> uploads;
    for (const auto& m : materials()) {
        Upload u;
        for (const VxMaterial::UniformValue& v : m->getUniformValues())
            u.values.emplace_back(const_cast<Tintwork::UniformNode*>(v.uniform), v.value);
        std::vector<VxMaterialSamplerInfo*> infos;
        m->getSamplerInfos(infos);
        for (VxMaterialSamplerInfo* info : infos)
            if (info->textureID() != 0)
                u.textures.emplace_back(info->sampler, info->textureID());
        uploads.push_back(std::move(u));
    }
    const KWMatrix44Tmpl<double> identity;
    std::size_t i = 0;
    for (auto _ : state) {
        Tintwork::UniformData& data = Tintwork::UniformData::getCurrentContextUniformData();
        const Upload& u = uploads[i];
        for (const auto& [node, value] : u.values)
            data.set(node, value);
        for (const auto& [sampler, id] : u.textures) {
            sampler.setTexture(static_cast<int>(id));
            sampler.setWrapMode(Tintwork::WrapNone);
            data.set(sampler.textureMatrix, identity);
        }
        i = (i + 1) % uploads.size();
    }
}
BENCHMARK(BM_BareUploadLoop);

} // namespace
