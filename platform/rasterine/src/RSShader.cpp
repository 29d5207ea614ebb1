/*
 * Parameter calls do nothing here: values are dropped and lookups return null.
 */
#include <rasterine/RSShader.h>

RSShader::~RSShader() = default;

void RSShader::setParameter(const char* /*name*/, void* /*value*/) {}

void* RSShader::getParameter(const char* /*name*/)
{
    return nullptr;
}
