#pragma once

class APAnnotation;

// Opens the details of a hotspot placed on the map.
class ApAnnotationDelegate {
public:
    virtual ~ApAnnotationDelegate() = default;
    virtual void apAnnotationShowDetail(APAnnotation& annotation) = 0;
};
